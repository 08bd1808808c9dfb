// A loopback HTTP/1.1 server for client tests. Each accepted connection reads one request and then
// follows its entry of a script: answer, hang, drop the connection, or cut the body short. Every
// request read is recorded.
//
// Thread-safety: `requests` may be called from any thread while the server runs. The destructor closes
// every connection (hanging ones too) and joins the server's thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace klmr::test {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Behaviour {
  enum class Kind {
    Reply,      // status, headers and body, then the connection closes
    Hang,       // keeps the connection open and says nothing until the client leaves or the server stops
    Drop,       // closes the connection without answering
    DropEarly,  // reads only the request's head, then closes while the client may still be writing the body
    CutBody,    // announces the whole body with Content-Length, sends `bodySent` bytes of it, then closes
    Stall,      // like CutBody, but keeps the connection open afterwards, as Hang does
  };

  Kind kind = Kind::Reply;
  int status = 200;
  Fields headers;
  std::string body;
  std::size_t bodySent = 0;
  std::chrono::milliseconds delay{0};  // waited after reading the request, before acting

  static Behaviour reply(int status, std::string body = {}, Fields headers = {});
  static Behaviour redirect(int status, std::string location);
  static Behaviour hang();
  static Behaviour drop();
  static Behaviour dropEarly();
  static Behaviour cutBody(std::string body, std::size_t bodySent);
  static Behaviour stall(std::string body, std::size_t bodySent);
  Behaviour after(std::chrono::milliseconds d) const;
};

struct ReceivedRequest {
  std::string method;
  std::string target;
  Fields headers;    // in the order received
  std::string body;  // empty when the server closed before reading it

  // The values of every header with that name (any case), in order.
  std::vector<std::string> values(std::string_view name) const;
};

class ScriptedServer {
 public:
  // Connection i follows script[i]; connections past the end follow the last entry.
  explicit ScriptedServer(std::vector<Behaviour> script);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  // "http://127.0.0.1:PORT" followed by `target`.
  std::string url(std::string_view target = "/") const;
  std::vector<ReceivedRequest> requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// An http URL on loopback whose port had a listener a moment ago and has none now, so connecting is
// refused.
std::string refusedURL(std::string_view target = "/");

}  // namespace klmr::test

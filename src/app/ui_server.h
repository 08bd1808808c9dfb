// The page's server: static page files and the JSON API on a random loopback port, behind the Host
// check and a random access key that only the launcher's own window is given.
#pragma once

#include <memory>
#include <string>

#include "app/http_types.h"
#include "base/result.h"
#include "http/server.h"
#include "http/static_files.h"

namespace klmr::app {

struct App;

// Everything the guard needs; fixed once the server runs, read without a lock.
struct Guard {
  std::string addr;  // "127.0.0.1:PORT"
  std::string key;   // 48 lowercase hexadecimal characters
  http::StaticFiles files;
  Router router;

  void serve(const Request& req, Response& res) const;
};

class UiServer {
 public:
  const std::string& addr() const { return guard_->addr; }
  const std::string& key() const { return guard_->key; }
  // "http://ADDR/#k=KEY&lang=LANG": the key rides in the fragment, which the browser never sends.
  std::string url(const std::string& lang) const;
  void stop() { http_->stop(); }
  // For tests that hang: what the server holds and how many accepts failed.
  std::size_t openConnections() const { return http_->openConnections(); }
  std::size_t acceptErrors() const { return http_->acceptErrors(); }

 private:
  friend Result<std::unique_ptr<UiServer>> startServer(App& app);
  std::unique_ptr<Guard> guard_;
  std::unique_ptr<http::HttpServer> http_;
};

// Opens the listener, makes the key and starts serving on a thread of its own.
Result<std::unique_ptr<UiServer>> startServer(App& app);

// Registers the API routes in their fixed order.
void routes(Router& router, App& app);

// Compares the whole length whatever the first difference, so timing tells nothing about the key.
bool constantTimeEqual(std::string_view a, std::string_view b);

}  // namespace klmr::app

// The listening side of the Discord IPC endpoint: a Unix socket on Linux, a named pipe on Windows,
// at the first free index from 0 to 9. One client at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace standin {

class Client {
 public:
  virtual ~Client() = default;
  // False at the end of the stream or on an error.
  virtual bool readExact(char* buf, std::size_t n) = 0;
  virtual bool write(const std::string& bytes) = 0;
};

class Endpoint {
 public:
  virtual ~Endpoint() = default;
  virtual int index() const = 0;
  // Waits for the next client; null on error.
  virtual std::unique_ptr<Client> accept() = 0;
};

// Null when no index is free.
std::unique_ptr<Endpoint> listenFirstFree();

}  // namespace standin

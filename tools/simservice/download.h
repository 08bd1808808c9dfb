// The service's download host for launcher executables: HTTPS on a loopback port with a certificate
// the test made, one file per path, and the faults a download can meet (an error status, a body cut
// short, no answer at all). Requests are logged by their target.
//
// Thread-safety: every method may be called from any thread while requests are served. `stop` (also
// run by the destructor) closes the listener and every connection; hung requests end with it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace klmr::sim {

class DownloadServer {
 public:
  enum class Fault {
    None,
    Status,  // answer with the given status and a short text
    Cut,     // announce the whole file, send half of it, hang up
    Hang,    // read the request and never answer
  };

  // Listens on 127.0.0.1 (the certificate must name that address) at a port the system picks.
  static Result<std::unique_ptr<DownloadServer>> start(const std::string& certPem, const std::string& keyPem);
  ~DownloadServer();
  void stop();

  std::string origin() const;  // "https://127.0.0.1:PORT"

  // Serves `bytes` at `path` (without query) from now on (null: nothing); other paths answer 404.
  void setFile(const std::string& path, std::shared_ptr<const std::string> bytes);
  void setFault(Fault fault, int status = 500);
  std::vector<std::string> targets() const;

  struct Impl;

 private:
  explicit DownloadServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace klmr::sim

// One origin of the simulated service: an HTTP/1.1 listener on a loopback port with a thread per
// connection, its own faults and its own log of the requests it read.
//
// Thread-safety: all methods may be called from any thread while connections are served. `stop`
// closes the listener and every connection, wakes hung and delayed requests and joins all threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "service.h"
#include "simservice.h"

namespace klmr::sim {

class Origin {
 public:
  using Handler = std::function<SimReply(const SimRequest&)>;

  // Listens on `ip`:`port` (0: the system picks) and serves at once.
  static Result<std::unique_ptr<Origin>> listen(const std::string& ip, std::uint16_t port, Handler handler);
  ~Origin();
  void stop();

  const std::string& address() const;  // "IP:PORT"

  // A refusal takes effect before this returns: the listener is closed and open connections are cut.
  void addFault(Fault fault);
  // Also wakes hung requests and listens again after a refusal.
  void clearFaults();

  std::vector<LoggedRequest> requests(std::string_view pathPrefix) const;
  void clearRequests();

  struct Impl;

 private:
  explicit Origin(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace klmr::sim

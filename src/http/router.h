// Exact method-and-path routing. A GET route also answers HEAD; a known path asked with another method
// gets 405 with "Allow", an unknown path 404.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "http/message.h"

namespace klmr::http {

using Handler = std::function<void(const Request&, Response&)>;

class Router {
 public:
  void add(std::string method, std::string path, Handler handler);
  void serve(const Request& req, Response& res) const;

 private:
  struct Route {
    std::string method;
    std::string path;
    Handler handler;
  };
  std::vector<Route> routes_;
};

}  // namespace klmr::http

// The page server's records and router, as every endpoint of the application speaks them.
#pragma once

#include "http/message.h"
#include "http/router.h"

namespace klmr::app {

using http::Handler;
using http::Headers;
using http::Request;
using http::Response;
using http::Router;

}  // namespace klmr::app

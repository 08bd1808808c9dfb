// The product's start as a newer release would make it, for the self-update journey: only the
// version differs (KLMR_NEXT_VERSION), so it links the libraries Kalmirova.exe is made of.
#include <utility>

#include "app/shell/startup.h"
#include "platform/env.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  klmr::app::ServiceSetup setup;
  setup.version = KLMR_NEXT_VERSION;
  klmr::platform::exitNow(klmr::app::run(klmr::platform::commandLineArgs(argc, argv), std::move(setup)));
}

#include "app/shell/startup.h"
#include "platform/env.h"
#include "platform/process.h"

// Games, their exit waiters and the presence runner may outlive the exit path: the process ends without
// static destructors, which those threads would otherwise race.
int main(int argc, char** argv) { klmr::platform::exitNow(klmr::app::run(klmr::platform::commandLineArgs(argc, argv))); }

#include "app/startup.h"
#include "platform/env.h"

int main(int argc, char** argv) { return klmr::app::run(klmr::platform::commandLineArgs(argc, argv)); }

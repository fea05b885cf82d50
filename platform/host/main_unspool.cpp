// Linux start-up of the extractor.
#include "platform/host/host_platform.h"

int main(int argc, char** argv) { host::run_program(unspool_main, argc, argv); }

// Linux start-up of the installer.
#include "platform/host/host_platform.h"

int main(int argc, char** argv) { host::run_program(install_main, argc, argv, host::ProgramKind::installer); }

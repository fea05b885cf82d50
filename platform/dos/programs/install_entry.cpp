// INSTALL.EXE: the start-up hands over to the installer.
#include "platform/dos/program_entry.h"
#include "platform/platform.h"

namespace platform::dos {

const char program_name[] = "INSTALL";

int program_main(int argc, char** argv) { return install_main(argc, argv); }

}  // namespace platform::dos

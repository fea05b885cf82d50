// UNSPOOL.EXE: the start-up hands over to the extractor.
#include "platform/dos/program_entry.h"
#include "platform/platform.h"

namespace platform::dos {

const char program_name[] = "UNSPOOL";

int program_main(int argc, char** argv) { return unspool_main(argc, argv); }

}  // namespace platform::dos

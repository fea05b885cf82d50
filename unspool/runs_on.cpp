// A build with the decoders' fast runs (chunk_run.h) starts with them in use.
#include "unspool/chunk_run.h"

namespace unspool {

bool chunk_runs_enabled = true;

}  // namespace unspool

// The installation proper: destination, free space, copying from the floppies, the
// extractor run, clean-up and the check of the game files.
#pragma once

void run_installation();

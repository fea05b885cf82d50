// While the installer runs it holds the DOS service and critical-error interrupts: writes
// to standard output (the extractor's console lines) become progress dots, and
// drive-not-ready is answered without the system's prompt.
#pragma once

void install_hooks();
void remove_hooks();

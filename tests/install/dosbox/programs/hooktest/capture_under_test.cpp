// The installer's own capture code and the progress area it draws in, built into HOOKTEST
// as they are into INSTALL.EXE (with the screen kit they draw through).
#include "install/capture.cpp"
#include "install/progress.cpp"
#include "install/screen.cpp"

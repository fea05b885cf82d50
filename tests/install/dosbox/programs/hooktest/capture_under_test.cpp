// The installer's own capture code, built into HOOKTEST as it is into INSTALL.EXE.
#include "install/capture.cpp"

/* The libstdc++ headers we use (<cstdint>, <cstddef>, <type_traits>) include glibc's
 * <features.h> whatever the target, and under -m16 (an i386 target to the headers) it
 * asks for this file, which only a 32-bit glibc installation ships. It lists the C
 * library's unimplemented functions; we use no C library, so there are none to list. */

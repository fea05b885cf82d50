# Instrumented builds: the sanitizers for everything, and libFuzzer for the fuzz targets
# alone. The product targets never carry fuzzing flags: a fuzz target gets its own
# instrumented copy of the code it drives (morva_fuzz_library).

if(MORVA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(MORVA_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "MORVA_FUZZ needs clang (libFuzzer): configure with CXX=clang++")
endif()

# morva_fuzz_library(NAME SOURCES...): a static library of SOURCES compiled with the
# coverage instrumentation libFuzzer steers by.
function(morva_fuzz_library name)
  add_library(${name} STATIC ${ARGN})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
endfunction()

# morva_fuzz_target(NAME SOURCES...): a libFuzzer program (its main comes from libFuzzer).
function(morva_fuzz_target name)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# Coverage of the two programs' code by the host tests: only install/ and unspool/ are
# instrumented (morva_measure_coverage), every program links the gcov run-time.
if(MORVA_COVERAGE)
  add_link_options(--coverage)
endif()
function(morva_measure_coverage target)
  if(MORVA_COVERAGE)
    target_compile_options(${target} PRIVATE --coverage -O0)
  endif()
endfunction()

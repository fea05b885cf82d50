# The sources of the two programs and of what both platforms share, named once for the
# host build (the top-level CMakeLists.txt) and the DOS build (platform/dos), which
# include this file. Paths are relative to the repository's root.

set(UNSPOOL_SOURCES
  unspool/archive_walk.cpp
  unspool/console.cpp
  unspool/crc32.cpp
  unspool/dos_file.cpp
  unspool/explode.cpp
  unspool/shannon_fano.cpp
  unspool/streams.cpp
  unspool/unreduce.cpp
  unspool/unshrink.cpp)

# The decoders' fast runs (unspool/chunk_run.h), each target's in files of its own; a build
# with MORVA_PORTABLE_DECODERS takes unspool/no_runs.cpp in their place.
set(UNSPOOL_DOS_RUN_SOURCES
  unspool/runs_on.cpp
  unspool/dos/crc32_run.cpp
  unspool/dos/explode_run.cpp
  unspool/dos/unreduce_run.cpp
  unspool/dos/unshrink_run.cpp
  unspool/dos/window_copy.cpp)
set(UNSPOOL_HOST_RUN_SOURCES
  unspool/runs_on.cpp
  unspool/host/crc32_run.cpp
  unspool/host/explode_run.cpp
  unspool/host/unreduce_run.cpp
  unspool/host/unshrink_run.cpp
  unspool/host/window_copy.cpp)
set(UNSPOOL_NO_RUN_SOURCES
  unspool/no_runs.cpp)

set(INSTALL_SOURCES
  install/capture.cpp
  install/configuration.cpp
  install/copier.cpp
  install/destination_form.cpp
  install/installation.cpp
  install/paths.cpp
  install/program_flow.cpp
  install/progress.cpp
  install/screen.cpp
  install/text.cpp)

# Text formatting both programs use, on every target.
set(PORTABLE_COMMON_SOURCES
  platform/common/format_text.cpp)

# DOS's reading of names and paths, for the Linux platform and the fake machine (hosted
# C++: not part of the DOS build).
set(HOSTED_COMMON_SOURCES
  platform/common/dos_names.cpp)

# morva_unspool_sources(VAR ROOT RUNS): the extractor's sources under ROOT, with the runs
# of the list RUNS (UNSPOOL_DOS_RUN_SOURCES or UNSPOOL_HOST_RUN_SOURCES), or none of them
# when MORVA_PORTABLE_DECODERS is set.
function(morva_unspool_sources var root runs)
  if(MORVA_PORTABLE_DECODERS)
    set(runs UNSPOOL_NO_RUN_SOURCES)
  endif()
  morva_sources(paths ${root} UNSPOOL_SOURCES ${runs})
  set(${var} ${paths} PARENT_SCOPE)
endfunction()

# morva_sources(VAR ROOT LIST...): the lists' entries as absolute paths under ROOT.
function(morva_sources var root)
  set(paths)
  foreach(list ${ARGN})
    foreach(file ${${list}})
      list(APPEND paths ${root}/${file})
    endforeach()
  endforeach()
  set(${var} ${paths} PARENT_SCOPE)
endfunction()

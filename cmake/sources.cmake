# The sources of the two programs and of what both platforms share, named once for the
# host build (the top-level CMakeLists.txt) and the DOS build (platform/dos), which
# include this file. Paths are relative to the repository's root.

set(UNSPOOL_SOURCES
  unspool/archive_walk.cpp
  unspool/console.cpp
  unspool/dos_file.cpp
  unspool/explode.cpp
  unspool/shannon_fano.cpp
  unspool/streams.cpp
  unspool/unreduce.cpp
  unspool/unshrink.cpp)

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

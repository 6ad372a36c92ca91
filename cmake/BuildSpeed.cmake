# Build-time measures shared by every target: unity batches, the linker, test optimisation.

# Tests gain nothing from -O2 but pay for it in compile time; the engine they link keeps its flags.
set(CORVANE_TEST_OPTIMIZATION "")
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(CORVANE_TEST_OPTIMIZATION -O1)
endif()

# lld links the large test programs several times faster than bfd.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" CORVANE_HAS_LLD)
if(CORVANE_HAS_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# corvane_unity(target batch [EXCLUDE_REGEX regex]): compiles the target's sources in batches of
# `batch`, except those whose path matches the regex. Names with internal linkage must then be
# unique across a target's sources (two files' anonymous-namespace helpers share one unit).
function(corvane_unity target batch)
  cmake_parse_arguments(ARG "" "EXCLUDE_REGEX" "" ${ARGN})
  if(NOT CORVANE_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  if(ARG_EXCLUDE_REGEX)
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "${ARG_EXCLUDE_REGEX}")
    set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# find_package(corvane): the imported target corvane::corvane, the shared library with include/corvane.h.
include("${CMAKE_CURRENT_LIST_DIR}/corvaneTargets.cmake")

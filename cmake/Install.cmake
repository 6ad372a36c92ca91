# What `cmake --install build --prefix P` installs (build.md, "Installing"): lib/libcorvane.so.1.0.0,
# stripped, with its symbols and debug information beside it in libcorvane.so.1.0.0.debug (named by
# the library's .gnu_debuglink), the links libcorvane.so.1 and libcorvane.so, include/corvane.h,
# lib/pkgconfig/corvane.pc, lib/cmake/corvane/ (the imported target corvane::corvane) and
# bin/corvane-run. Both package files find the prefix from where they lie, so the prefix is chosen at
# install time. The sanitizer trees' library needs their shared engine library: they install nothing.
if(NOT CORVANE_ENGINE_LINKAGE STREQUAL "STATIC")
  return()
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  message(FATAL_ERROR "CMAKE_INSTALL_LIBDIR and CMAKE_INSTALL_INCLUDEDIR are relative to the prefix")
endif()

install(TARGETS corvane EXPORT corvaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\" \"-DOBJCOPY=${CMAKE_OBJCOPY}\" \"-DPYTHON=${Python3_EXECUTABLE}\"
  \"-DLIBRARY=\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:corvane>\"
  -P \"${PROJECT_SOURCE_DIR}/cmake/SplitDebugInfo.cmake\" COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${PROJECT_SOURCE_DIR}/include/corvane.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# pkg-config: the prefix is the .pc file's folder up as many steps as the library folder is deep.
file(RELATIVE_PATH CORVANE_PC_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" CORVANE_PC_PREFIX "${CORVANE_PC_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/corvane.pc.in ${PROJECT_BINARY_DIR}/install/corvane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/install/corvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# find_package(corvane): the same major version answers any request of a version up to its own.
set(CORVANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/corvane)
install(EXPORT corvaneTargets NAMESPACE corvane:: DESTINATION ${CORVANE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/install/corvaneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/corvaneConfig.cmake ${PROJECT_BINARY_DIR}/install/corvaneConfigVersion.cmake
  DESTINATION ${CORVANE_CMAKE_DIR})

# The command-line host, finding the library in the prefix's library folder wherever the prefix is, and
# in the build tree beside its own folder. Built with that path as it is installed: a build path that the
# install rewrites is padded with an empty entry, which the loader reads as the current directory.
set_target_properties(corvane-run PROPERTIES BUILD_WITH_INSTALL_RPATH ON
  INSTALL_RPATH "\$ORIGIN/../${CMAKE_INSTALL_LIBDIR};\$ORIGIN/..")
install(TARGETS corvane-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

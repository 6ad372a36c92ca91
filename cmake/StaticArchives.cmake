# ICU and GMP linked into libcorvane.so from their static archives (build.md, "Loading the library"):
# mapping and relocating three more shared libraries was about a third of an empty run's start.
# Their symbols stay hidden (--exclude-libs), so a host's own ICU or GMP does not meet them.
#
# Debian's archives are position-independent but built for executables: putil (ICU) and a few GMP
# objects address the C library's timezone, tzname, stderr, stdout and stdin directly, which only an
# executable may. Copies of those two archives rename the references to the hidden definitions of
# src/lib/ArchiveGlue.cpp. Off, or where an archive is missing, libcorvane.so links the shared ones.
option(CORVANE_STATIC_ICU_GMP "Link ICU and GMP into libcorvane.so from their static archives" ON)

set(CORVANE_LINKS_STATIC_ICU_GMP OFF)
if(CORVANE_STATIC_ICU_GMP AND CORVANE_ENGINE_LINKAGE STREQUAL "STATIC")
  pkg_get_variable(CORVANE_ICU_LIBDIR icu-uc libdir)
  pkg_get_variable(CORVANE_GMP_LIBDIR gmp libdir)
  set(missing "")
  foreach(name icui18n icuuc icudata gmpxx gmp)
    string(TOUPPER ${name} upper)
    if(name MATCHES "^icu")
      set(dir ${CORVANE_ICU_LIBDIR})
    else()
      set(dir ${CORVANE_GMP_LIBDIR})
    endif()
    set(archive ${dir}/lib${name}.a)
    if(EXISTS ${archive})
      set(CORVANE_ARCHIVE_${upper} ${archive})
    else()
      list(APPEND missing ${archive})
    endif()
  endforeach()
  if(missing)
    message(STATUS "Shared ICU and GMP: no ${missing}")
  elseif(NOT CMAKE_OBJCOPY)
    message(STATUS "Shared ICU and GMP: no objcopy")
  else()
    set(CORVANE_LINKS_STATIC_ICU_GMP ON)
  endif()
endif()

if(CORVANE_LINKS_STATIC_ICU_GMP)
  set(dir ${PROJECT_BINARY_DIR}/archives)
  set(rename_time --redefine-sym __timezone=corvane_archive_timezone
                  --redefine-sym tzname=corvane_archive_tzname --redefine-sym tzset=corvane_archive_tzset)
  set(rename_streams --redefine-sym stderr=corvane_archive_stderr
                     --redefine-sym stdout=corvane_archive_stdout --redefine-sym stdin=corvane_archive_stdin)
  add_custom_command(OUTPUT ${dir}/libicuuc.a
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_OBJCOPY} ${rename_time} ${CORVANE_ARCHIVE_ICUUC} ${dir}/libicuuc.a
    DEPENDS ${CORVANE_ARCHIVE_ICUUC} VERBATIM)
  add_custom_command(OUTPUT ${dir}/libgmp.a
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_OBJCOPY} ${rename_streams} ${CORVANE_ARCHIVE_GMP} ${dir}/libgmp.a
    DEPENDS ${CORVANE_ARCHIVE_GMP} VERBATIM)
  add_custom_target(corvane_renamed_archives DEPENDS ${dir}/libicuuc.a ${dir}/libgmp.a)
  # In the order they need each other.
  add_library(corvane_static_icu_gmp INTERFACE)
  target_link_libraries(corvane_static_icu_gmp INTERFACE ${CORVANE_ARCHIVE_ICUI18N} ${dir}/libicuuc.a
    ${CORVANE_ARCHIVE_ICUDATA} ${CORVANE_ARCHIVE_GMPXX} ${dir}/libgmp.a)
  add_dependencies(corvane_static_icu_gmp corvane_renamed_archives)
endif()

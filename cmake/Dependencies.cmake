# Third-party libraries, all from Debian packages (see ./setup).
find_package(PkgConfig REQUIRED)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(GMP REQUIRED IMPORTED_TARGET gmpxx gmp)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(GMIME REQUIRED IMPORTED_TARGET gmime-3.0)
find_package(OpenSSL REQUIRED)
find_package(date REQUIRED)
find_package(pegtl REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(Threads REQUIRED)

# libcrypto, GMime, libxml2 and date-tz are opened on first use (runtime/core/functions/crypto,
# module/core/multipart/GMimeLibrary.cpp, module/core/xml/reader/parser/LibxmlLibrary.cpp,
# platform/time/DateTzLibrary.cpp): their headers only, the names the dynamic loader knows them by, and
# the package that installs each (dpkg's, empty where there is none), which a failure to open one names.
# corvane_soname(LIBRARY OUT [PACKAGE_OUT])
function(corvane_soname library out)
  get_filename_component(file "${library}" REALPATH)
  execute_process(COMMAND objdump -p "${file}" OUTPUT_VARIABLE headers ERROR_QUIET)
  if(headers MATCHES "SONAME +([^ \n]+)")
    set(name "${CMAKE_MATCH_1}")
  else()
    get_filename_component(name "${file}" NAME)
  endif()
  set(${out} "${name}" PARENT_SCOPE)
  if(ARGC GREATER 2)
    set(package "")
    find_program(CORVANE_DPKG_QUERY dpkg-query)
    if(CORVANE_DPKG_QUERY)
      execute_process(COMMAND ${CORVANE_DPKG_QUERY} -S "${file}" OUTPUT_VARIABLE owner ERROR_QUIET)
      if(owner MATCHES "^([^:, \n]+)")
        set(package "${CMAKE_MATCH_1}")
      endif()
    endif()
    set(${ARGV2} "${package}" PARENT_SCOPE)
    message(STATUS "${library} is opened as ${name} (package: ${package})")
  else()
    message(STATUS "${library} is opened as ${name}")
  endif()
endfunction()
corvane_soname("${OPENSSL_CRYPTO_LIBRARY}" CORVANE_LIBCRYPTO_SONAME CORVANE_LIBCRYPTO_PACKAGE)
# The soname (and package) of the library in the pkg-config link list whose path matches the pattern:
# corvane_listed_soname(LIBRARIES PATTERN OUT [PACKAGE_OUT]).
function(corvane_listed_soname libraries pattern out)
  foreach(library IN LISTS libraries)
    if(library MATCHES "${pattern}")
      if(ARGC GREATER 3)
        corvane_soname("${library}" name package)
        set(${ARGV3} "${package}" PARENT_SCOPE)
      else()
        corvane_soname("${library}" name)
      endif()
      set(${out} "${name}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "No library matching ${pattern} among ${libraries}")
endfunction()
corvane_listed_soname("${GMIME_LINK_LIBRARIES}" "gmime" CORVANE_GMIME_SONAME CORVANE_GMIME_PACKAGE)
corvane_listed_soname("${LIBXML2_LINK_LIBRARIES}" "xml2" CORVANE_LIBXML2_SONAME CORVANE_LIBXML2_PACKAGE)
get_target_property(date_configurations date::date-tz IMPORTED_CONFIGURATIONS)
list(GET date_configurations 0 date_configuration)
get_target_property(date_tz_library date::date-tz IMPORTED_LOCATION_${date_configuration})
corvane_soname("${date_tz_library}" CORVANE_DATE_TZ_SONAME CORVANE_DATE_TZ_PACKAGE)

# ICU and GMP are left out where the target being linked (libcorvane.so) takes them from their static
# archives instead (its CORVANE_STATIC_ICU_GMP property, cmake/StaticArchives.cmake).
add_library(corvane_deps INTERFACE)
target_link_libraries(corvane_deps INTERFACE
  "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:CORVANE_STATIC_ICU_GMP>>>:PkgConfig::ICU;PkgConfig::GMP>"
  date::date taocpp::pegtl nlohmann_json::nlohmann_json
  Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(corvane_deps SYSTEM INTERFACE ${ICU_INCLUDE_DIRS} ${GMP_INCLUDE_DIRS}
  $<TARGET_PROPERTY:date::date-tz,INTERFACE_INCLUDE_DIRECTORIES> ${OPENSSL_INCLUDE_DIR} ${GMIME_INCLUDE_DIRS}
  ${LIBXML2_INCLUDE_DIRS})
target_compile_options(corvane_deps INTERFACE ${GMIME_CFLAGS_OTHER} ${LIBXML2_CFLAGS_OTHER})
target_compile_definitions(corvane_deps INTERFACE CORVANE_LIBCRYPTO_SONAME="${CORVANE_LIBCRYPTO_SONAME}"
  CORVANE_GMIME_SONAME="${CORVANE_GMIME_SONAME}" CORVANE_LIBXML2_SONAME="${CORVANE_LIBXML2_SONAME}"
  CORVANE_LIBCRYPTO_PACKAGE="${CORVANE_LIBCRYPTO_PACKAGE}" CORVANE_GMIME_PACKAGE="${CORVANE_GMIME_PACKAGE}"
  CORVANE_LIBXML2_PACKAGE="${CORVANE_LIBXML2_PACKAGE}"
  $<TARGET_PROPERTY:date::date-tz,INTERFACE_COMPILE_DEFINITIONS>)

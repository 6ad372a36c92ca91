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

# libcrypto, GMime and libxml2 are opened on first use (runtime/core/functions/crypto,
# module/core/multipart/GMimeLibrary.cpp, module/core/xml/reader/parser/LibxmlLibrary.cpp): their
# headers only, and the names the dynamic loader knows them by.
function(corvane_soname library out)
  get_filename_component(file "${library}" REALPATH)
  execute_process(COMMAND objdump -p "${file}" OUTPUT_VARIABLE headers ERROR_QUIET)
  if(headers MATCHES "SONAME +([^ \n]+)")
    set(name "${CMAKE_MATCH_1}")
  else()
    get_filename_component(name "${file}" NAME)
  endif()
  message(STATUS "${library} is opened as ${name}")
  set(${out} "${name}" PARENT_SCOPE)
endfunction()
corvane_soname("${OPENSSL_CRYPTO_LIBRARY}" CORVANE_LIBCRYPTO_SONAME)
foreach(library IN LISTS GMIME_LINK_LIBRARIES)
  if(library MATCHES "gmime")
    corvane_soname("${library}" CORVANE_GMIME_SONAME)
  endif()
endforeach()
if(NOT CORVANE_GMIME_SONAME)
  message(FATAL_ERROR "GMime's library was not found among ${GMIME_LINK_LIBRARIES}")
endif()
foreach(library IN LISTS LIBXML2_LINK_LIBRARIES)
  if(library MATCHES "xml2")
    corvane_soname("${library}" CORVANE_LIBXML2_SONAME)
  endif()
endforeach()
if(NOT CORVANE_LIBXML2_SONAME)
  message(FATAL_ERROR "libxml2 was not found among ${LIBXML2_LINK_LIBRARIES}")
endif()

add_library(corvane_deps INTERFACE)
target_link_libraries(corvane_deps INTERFACE
  PkgConfig::ICU PkgConfig::GMP
  date::date-tz taocpp::pegtl nlohmann_json::nlohmann_json
  Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(corvane_deps SYSTEM INTERFACE ${OPENSSL_INCLUDE_DIR} ${GMIME_INCLUDE_DIRS}
  ${LIBXML2_INCLUDE_DIRS})
target_compile_options(corvane_deps INTERFACE ${GMIME_CFLAGS_OTHER} ${LIBXML2_CFLAGS_OTHER})
target_compile_definitions(corvane_deps INTERFACE CORVANE_LIBCRYPTO_SONAME="${CORVANE_LIBCRYPTO_SONAME}"
  CORVANE_GMIME_SONAME="${CORVANE_GMIME_SONAME}" CORVANE_LIBXML2_SONAME="${CORVANE_LIBXML2_SONAME}")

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

add_library(corvane_deps INTERFACE)
target_link_libraries(corvane_deps INTERFACE
  PkgConfig::ICU PkgConfig::GMP PkgConfig::LIBXML2 PkgConfig::GMIME
  OpenSSL::Crypto date::date-tz taocpp::pegtl nlohmann_json::nlohmann_json
  Threads::Threads)

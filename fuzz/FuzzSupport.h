#pragma once

// Shared by the fuzz targets: splitting an input into its parts, and turning what is a real fault
// (an exception a call does not document, a broken invariant) into an abort that libFuzzer and the
// standalone driver report, with the exception's class and message.

#include <cxxabi.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace corvane::fuzz {

// The demangled name of a class.
inline std::string className(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : type.name();
}

[[noreturn]] inline void fault(std::string_view what) {
  std::fprintf(stderr, "==fuzz fault== %.*s\n", static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::abort();
}

// Fails the input unless `holds`.
inline void require(bool holds, std::string_view what) {
  if (!holds) fault(what);
}

// Runs `body`; an exception escaping it is a fault. A body catches the failures its calls
// document, and only those.
template <class Body>
void guarded(Body&& body) {
  try {
    std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    throw;  // libFuzzer reports running out of memory itself
  } catch (const std::exception& e) {
    fault("unexpected " + className(typeid(e)) + ": " + e.what());  // the exception's class name for a text
  } catch (...) {
    fault("unexpected exception of a class not derived from std::exception");
  }
}

// An input of two parts separated by the first NUL byte (the second empty and `separated` false
// when there is none).
struct Parts {
  std::string_view first, second;
  bool separated = false;
};

inline Parts split(std::string_view input) {
  const std::size_t nul = input.find('\0');
  if (nul == std::string_view::npos) return {input, {}, false};
  return {input.substr(0, nul), input.substr(nul + 1), true};
}

inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace corvane::fuzz

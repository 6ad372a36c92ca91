#pragma once

#include <cstddef>
#include <string_view>

namespace corvane::grammar {

// A compile-time text usable as a template argument: `atomic<"number", ...>`. The text lives in
// the template parameter object, so views of it stay valid for the life of the program.
template <std::size_t N>
struct Label {
  char chars[N] = {};

  constexpr Label(const char (&text)[N]) {  // NOLINT: implicit by design
    for (std::size_t i = 0; i < N; ++i) chars[i] = text[i];
  }

  constexpr std::string_view view() const { return {chars, N - 1}; }
  constexpr bool empty() const { return N <= 1; }
};

}  // namespace corvane::grammar

#pragma once

// The test-side writer of pre-compiled modules: the mirror of the engine's decoders. A tree is
// written as its node classes list their constructor fields (post-order, children in reverse,
// big-endian, strings in modified UTF-8), with the compiler annotations the format keeps.

#include <cstdint>
#include <string_view>
#include <vector>

namespace corvane::parser {
class AstNode;
}

namespace corvane::testbinary {

// The whole resource: header and record stream. Throws std::logic_error for a node class or
// field the format has no record for.
std::vector<std::uint8_t> encodeTree(const parser::AstNode& root);

// A UTF-8 text as modified UTF-8 (each UTF-16 unit alone, the unit 0 as C0 80).
std::vector<std::uint8_t> modifiedUtf8(std::string_view utf8);

}  // namespace corvane::testbinary

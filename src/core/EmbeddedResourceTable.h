#pragma once

// The files under resources/, compiled into the engine as byte arrays by the build
// (cmake/EmbedResources.cmake writes the table's source file); no file is read at run time.

#include <cstdint>
#include <span>
#include <string_view>

namespace corvane::core {

struct EmbeddedResource {
  std::string_view path;  // relative to resources/, "/" as separator ("cv/core/Strings.cvl")
  std::span<const std::uint8_t> bytes;
};

// Every embedded file, ordered by path; empty when resources/ holds none.
std::span<const EmbeddedResource> embeddedResourceTable();

// The pre-compiled standard modules ("cv/core/Strings.bcvl"), which the build writes and links into
// the shared library; a program linked without them has the empty default (a weak definition).
std::span<const EmbeddedResource> embeddedBinaryModuleTable();

}  // namespace corvane::core

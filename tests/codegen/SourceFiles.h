#pragma once

// Helpers of the printer's corpus tests: a file's text, and work run on a thread with a large stack.

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "support/LargeStack.h"

namespace corvane::codegen::testfiles {

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

using corvane::testing::onLargeStack;

}  // namespace corvane::codegen::testfiles

#pragma once

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/ScopedProperty.h"

namespace corvane::testing {

// A fresh directory under the system temporary directory, removed with everything in it at the
// end. While it lives it is the engine's temporary directory ("host.io.tmpdir").
class TempDirectory {
 public:
  TempDirectory() : path_(make()), property_("host.io.tmpdir", path_.string()) {}
  // Buffer files are deleted on the engine's deleter threads, so a file listed here may be gone
  // before it is removed: the walk stops at it, and is run again.
  ~TempDirectory() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::error_code error;
      std::filesystem::remove_all(path_, error);
      if (!std::filesystem::exists(path_, error)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::filesystem::path& path() const noexcept { return path_; }

  // The names of the files in the directory, sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The names of the files of the directory this process holds open, sorted: the engine's buffer
  // files have no name once made, and show only through the descriptors that hold them.
  std::vector<std::string> heldFiles() const {
    const std::string prefix = path_.string() + "/";
    const std::string deleted = " (deleted)";
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
      std::string target = std::filesystem::read_symlink(entry.path(), error).string();
      if (error || target.rfind(prefix, 0) != 0) continue;
      if (target.ends_with(deleted)) target.erase(target.size() - deleted.size());
      names.push_back(target.substr(prefix.size()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  static std::filesystem::path make() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
  }

  std::filesystem::path path_;
  ScopedProperty property_;
};

}  // namespace corvane::testing

// The build step that writes the standard library's pre-compiled forms: every module under
// resources/cv but Numbers, Mime and Multipart, checked and marked from source and written by the
// test encoder to <output>/cv/... .bcvl, each with its imports list (.bcvl.imports: the import checks
// read it instead of decoding the module; the build embeds them beside the sources).

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <vector>

#include "runtime/engine/BuiltInServices.h"
#include "support/PrecompiledModules.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
    return 2;
  }
  try {
    corvane::runtime::installBuiltInServices();
    std::vector<std::string> names;
    for (const std::string& name : corvane::testing::standardModuleNames())
      if (corvane::testing::isPrecompiledStandardModule(name)) names.push_back(name);
    std::shared_ptr<corvane::testing::MemoryResourceSource> modules = corvane::testing::precompiledModules(names);
    const fs::path root(argv[1]);
    fs::remove_all(root / "cv");
    for (const auto& [path, bytes] : modules->files()) {
      const fs::path extension = fs::path(path).extension();
      if (extension != ".bcvl" && extension != ".imports") continue;
      fs::create_directories((root / path).parent_path());
      std::ofstream out(root / path, std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!out) throw std::runtime_error("cannot write " + (root / path).string());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "encoding the standard library failed: %s\n", e.what());
    return 1;
  }
  return 0;
}

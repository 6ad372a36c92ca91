// The standard library loaded cold, every pre-compiled module once: from its binary form (decoded,
// then scoped) against from source (parsed, checked, scoped, reduced, folded and marked: the
// phases the binary form skips). Each iteration starts with an empty module cache.

#include <benchmark/benchmark.h>

#include "interpreted/binary/BinaryLoaderPhases.h"
#include "interpreted/binary/CorvBinaryResourceModuleLoader.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNode.h"
#include "parser/phase/ModuleLoader.h"
#include "parser/phase/ModuleParsingPhasesManagers.h"
#include "runtime/engine/BuiltInServices.h"
#include "support/MarkedTrees.h"
#include "support/PrecompiledModules.h"

namespace {

using namespace corvane;

// The list is built once, in the initializer of the function-local static, and later calls return
// the same vector. The benchmarks can therefore hold a reference to it for their whole run.
const std::vector<std::string>& modules() {
  static const std::vector<std::string> names = [] {
    // The services are installed before any module name is asked for. Each benchmark calls
    // modules() as its first step, so they are in place before it loads or decodes anything.
    runtime::installBuiltInServices();
    std::vector<std::string> out;
    for (const std::string& name : testing::standardModuleNames())
      if (testing::isPrecompiledStandardModule(name)) out.push_back(name);
    return out;
  }();
  return names;
}

void StandardLibraryFromSource(benchmark::State& state) {
  const std::vector<std::string>& names = modules();
  for (auto _ : state) {
    // Declared inside the loop, so no iteration reuses the trees of the one before; making and
    // destroying it is part of the measured time.
    testing::MarkedTrees trees;
    for (const std::string& name : names) {
      auto marked = trees.markedModule(name);
      // The variant holds another alternative when a module did not get through its phases.
      // SkipWithError does not leave the function: the inner loop still goes through the remaining
      // names.
      if (!std::holds_alternative<parser::ScopeGraphResult>(marked)) state.SkipWithError(name.c_str());
    }
  }
  state.counters["modules"] = static_cast<double>(names.size());
}

void StandardLibraryFromBinary(benchmark::State& state) {
  const std::vector<std::string>& names = modules();
  // Prepared ahead of the loop, so that making the binary forms stays out of the measured time.
  // Only the resolver, loaders, manager and context are made anew per iteration.
  std::shared_ptr<testing::MemoryResourceSource> binaries = testing::precompiledModules(names);
  for (auto _ : state) {
    auto resolver = sdk::ClassLoaderCorvResourceResolver::over(binaries);
    auto binary = std::make_shared<interpreted::CorvBinaryResourceModuleLoader>();
    binary->setResourceResolver(resolver);
    std::vector<parser::ModuleLoaderRef> loaders{std::make_shared<parser::ResourceBasedModuleParser>(resolver), binary};
    auto manager = std::make_shared<parser::DefaultModuleParsingPhasesManager>(
        std::make_shared<parser::ModuleLoaderManager>(loaders), false, nullptr, parser::ModuleCompilationStages{});
    auto context = parser::ParsingContext::apply(parser::ResourceIdentifier("bench"), manager, nullptr);
    for (const std::string& name : names) {
      auto scoped = manager->scopeCheckModule(parser::ResourceIdentifier(name), *context);
      // The order of the tests matters: getResult is reached only once the pointer and the result
      // are known to exist. The annotation is required because the source loader stands over the
      // same resolver, and a scoped result alone would not tell that the pre-compiled form was
      // used.
      if (!scoped || !scoped->hasResult() ||
          !scoped->getResult().astNode()->isAnnotatedWith<parser::PreCompiledTypeAnnotation>())
        state.SkipWithError(name.c_str());
    }
  }
  state.counters["modules"] = static_cast<double>(names.size());
}

// The decoding alone (container, records, nodes), without the scope graph both paths build.
void StandardLibraryDecodingOnly(benchmark::State& state) {
  const std::vector<std::string>& names = modules();
  std::shared_ptr<testing::MemoryResourceSource> binaries = testing::precompiledModules(names);
  auto resolver = sdk::ClassLoaderCorvResourceResolver::over(binaries);
  std::vector<Ref<const sdk::BinaryCorvResource>> resources;
  // Resolved before the loop, so the lookup is not timed. resources[i] belongs to names[i], and
  // the loop below relies on this shared index.
  for (const std::string& name : names) resources.push_back(*resolver->resolveBinary(parser::ResourceIdentifier(name)));
  const interpreted::BinaryCompilationModuleLoaderPhase phase;
  for (auto _ : state) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The context gets no phases manager, as only the decoding phase is called here.
      auto context = parser::ParsingContext::apply(parser::ResourceIdentifier(names[i]), nullptr, nullptr);
      auto loaded = phase.doCall(interpreted::BinaryModuleInput{parser::ResourceIdentifier(names[i]), resources[i]}, *context);
      if (!loaded.hasResult()) state.SkipWithError(names[i].c_str());
    }
  }
  std::size_t bytes = 0;
  for (const auto& r : resources) bytes += r->bytes().size();
  state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(StandardLibraryFromSource)->Unit(benchmark::kMillisecond);
BENCHMARK(StandardLibraryFromBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(StandardLibraryDecodingOnly)->Unit(benchmark::kMillisecond);

}  // namespace

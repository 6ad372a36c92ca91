// Media-type lookups in a data-format registry of nine formats: a format found (cached), a media
// type no format accepts (not cached: parsed and scanned every time), from one thread and from
// four; the same over the built-in formats themselves, whose patterns the scan asks. The bounded
// cache's own hit stands beside them as the floor a lookup can reach.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "module/DataFormatManager.h"
#include "module/TestFormats.h"
#include "runtime/engine/BuiltInServices.h"
#include "support/TestContexts.h"
#include "utils/SimpleCache.h"

namespace {

using namespace corvane;

class Listed final : public module::DataFormatExtensionsLoaderService {
 public:
  explicit Listed(Formats formats) : formats_(std::move(formats)) {}
  Formats loadModules(model::EvaluationContext&) override { return formats_; }

 private:
  Formats formats_;
};

struct Registry {
  Registry() {
    for (const char* name : {"cv", "json", "xml", "csv", "octet", "text", "urlencoded", "multipart", "properties"}) {
      owned.push_back(std::make_unique<module::testformats::TestFormat>(
          name, std::vector<parser::MimeType>{module::testformats::mime(std::string("application/") + name)}));
      formats.push_back(owned.back().get());
    }
    service = makeRef<Listed>(formats);
  }
  std::vector<std::unique_ptr<module::testformats::TestFormat>> owned;
  module::DataFormatExtensionsLoaderService::Formats formats;
  Ref<Listed> service;
};

Registry& registry() {
  static Registry* shared = new Registry();
  return *shared;
}

void lookup(benchmark::State& state, const std::string& mimeType) {
  testing::TestContext context;
  Listed& service = *registry().service;
  for (auto _ : state) benchmark::DoNotOptimize(service.byContentType(mimeType, *context.context));
}

void BM_RegistryFound(benchmark::State& state) { lookup(state, "application/properties"); }
BENCHMARK(BM_RegistryFound)->Threads(1)->Threads(4);

void BM_RegistryNotFound(benchmark::State& state) { lookup(state, "application/none"); }
BENCHMARK(BM_RegistryNotFound)->Threads(1)->Threads(4);

// The built-in loader over the engine's own list (properties is its last format; the miss asks
// every format's patterns).
void builtInLookup(benchmark::State& state, const std::string& mimeType) {
  static const bool installed = (runtime::installBuiltInServices(), true);
  benchmark::DoNotOptimize(installed);
  testing::TestContext context;
  module::DataFormatExtensionsLoaderService& service = *module::DefaultDataFormatExtensionsLoaderService::instance();
  for (auto _ : state) benchmark::DoNotOptimize(service.byContentType(mimeType, *context.context));
}

void BM_BuiltInFound(benchmark::State& state) { builtInLookup(state, "text/x-host-properties"); }
BENCHMARK(BM_BuiltInFound)->Threads(1)->Threads(4);

void BM_BuiltInNotFound(benchmark::State& state) { builtInLookup(state, "application/none"); }
BENCHMARK(BM_BuiltInNotFound)->Threads(1)->Threads(4);

void BM_CacheHitAlone(benchmark::State& state) {
  static auto* cache = utils::CacheBuilder<std::string, const module::DataFormat*>().build().release();
  const std::string key = "application/properties";
  const module::DataFormat* format = registry().formats.back();
  for (auto _ : state) {
    benchmark::DoNotOptimize(cache->get(key, [format](const std::string&) { return format; }));
  }
}
BENCHMARK(BM_CacheHitAlone)->Threads(1)->Threads(4);

}  // namespace

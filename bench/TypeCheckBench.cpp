// The type check of the standard library and of scripts against it.
//
// Cold: every module of resources/cv type-checked by a fresh module cache (the type-checking
// chain's scope stage, then its type-checking stage), one module per benchmark (the time holds the
// modules it imports, Core first of all) and all of them in one cache (each module checked once;
// a counter per module gives its own share).
// Beside each, the same cache without the type-checking stage (parse, scope and checks only): the
// difference is the type check's share. Warm: a small script and a 2 KB script through the
// script's type-checking chain against a cache whose module types are already there, beside the
// script's scope chain alone.
// ms per iteration; the counter "checked" is 1 when the module (or every module) has a result.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/ScopeEngine.h"
#include "ts/graph/TypeCheckingPhase.h"

namespace {

using namespace corvane;

// The module names of resources/cv ("cv::core::Strings"), sorted.
const std::vector<std::string>& standardModules() {
  static const std::vector<std::string> names = [] {
    const std::filesystem::path root = std::filesystem::path(CORVANE_SOURCE_DIR) / "resources";
    std::vector<std::string> all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "cv")) {
      if (entry.path().extension() != ".cvl") continue;
      std::string name = std::filesystem::relative(entry.path(), root).replace_extension().generic_string();
      for (std::size_t at = name.find('/'); at != std::string::npos; at = name.find('/', at + 2)) name.replace(at, 1, "::");
      all.push_back(std::move(name));
    }
    std::sort(all.begin(), all.end());
    return all;
  }();
  return names;
}

// A cache with the type-checking chain's stages, or with its scope stage alone.
std::unique_ptr<scope::testing::ScopeEngine> checkingEngine(bool typeCheck) {
  auto engine = std::make_unique<scope::testing::ScopeEngine>();
  engine->implicitImports = true;
  engine->verify = true;
  parser::ModuleCompilationStages stages;
  stages.scope = [] { return parser::ModuleParser::instance().typeCheckingChainScopeStage(); };
  if (typeCheck) stages.typeCheck = [] { return parser::ModuleParser::instance().typeCheckingStage(); };
  engine->cache(std::move(stages));
  return engine;
}

bool compileModule(scope::testing::ScopeEngine& engine, const std::string& name, bool typeCheck) {
  parser::ParsingContext& context = engine.context();
  const parser::ResourceIdentifier id(name);
  return typeCheck ? context.getTypeCheckingForModule(id).hasResult() : context.getScopeGraphForModule(id).hasResult();
}

void ColdModule(benchmark::State& state, const std::string& name, bool typeCheck) {
  bool checked = true;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = checkingEngine(typeCheck);
    state.ResumeTiming();
    checked = compileModule(*engine, name, typeCheck) && checked;
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  state.counters["checked"] = checked;
}

void ColdStandardLibrary(benchmark::State& state, bool typeCheck) {
  const std::vector<std::string>& names = standardModules();
  std::vector<double> spent(names.size());
  bool checked = true;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = checkingEngine(typeCheck);
    state.ResumeTiming();
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      checked = compileModule(*engine, names[i], typeCheck) && checked;
      spent[i] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  state.counters["checked"] = checked;
  // Each module's own share (ms), in name order: what it adds to a cache holding the modules before it.
  for (std::size_t i = 0; i < names.size(); ++i)
    state.counters[names[i]] = benchmark::Counter(spent[i], benchmark::Counter::kAvgIterations);
}

constexpr const char* kSmallScript = R"(%cv 2.0
import * from cv::core::Strings
output application/json
fun fullName(p) = upper(p.first default "") ++ " " ++ (p.last default "")
---
payload.people filter ($.age > 18) map (p, i) -> {
  id: i,
  name: fullName(p),
  key: camelize(p.first default "x"),
  tags: (p.tags default []) orderBy $
}
)";

constexpr const char* kTwoKilobyteScript = R"(%cv 2.0
import * from cv::core::Strings
import * from cv::core::Arrays
output application/json
var baseUrl = "http://shop.example.io/api/v1.0"
var pageIndex = 0
var requestedPageSize = 4
type Item = { id: String, name: String, price: Number }
fun priceOf(item: Item): Number = item.price * 1.2
fun label(item: Item): String = upper(item.name) ++ " #" ++ item.id
fun cheapest(items: Array<Item>): Item | Null = (items orderBy $.price)[0]
fun pageLink(index: Number, rel: String) = {
  href: baseUrl ++ "/items?pageIndex=" ++ index ++ "&pageSize=" ++ requestedPageSize,
  rel: rel
}
var items: Array<Item> = [
  { id: "1", name: "comb", price: 3 },
  { id: "2", name: "brush", price: 7.5 },
  { id: "3", name: "mirror", price: 12 }
]
---
using (pageSize = payload.pageInfo.pageSize default 10) {
  links: [
    pageLink(pageIndex, "self"),
    pageLink(pageIndex + pageSize, "next"),
    (pageLink(pageIndex - pageSize, "prev")) if (pageIndex > 0)
  ],
  collection: {
    size: pageSize,
    items: items map (item, index) -> {
      position: index,
      id: item.id,
      label: label(item),
      gross: priceOf(item),
      slug: dasherize(item.name),
      (cheap: true) if (item.price < 5)
    },
    cheapest: cheapest(items).name default "none",
    total: sum(items map $.price),
    names: items map $.name joinBy ", ",
    byPrice: items groupBy ((item) -> if (item.price > 5) "high" else "low") mapObject (value, key) -> {
      (key): sizeOf(value)
    },
    upper: items map (item) -> (item.name match {
      case name if (name startsWith "b") -> capitalize(name)
      else -> item.name
    })
  },
  dates: {
    oneDayBefore: |2019-10-01T23:57:59Z| - |P1D|,
    later: |2019-10-01| + |P1Y|,
    span: |23:59:56| - |22:59:56|
  },
  people: payload.people filter ($.age > 18) map (p, i) -> {
    id: i,
    name: (p.first default "") ++ " " ++ (p.last default ""),
    key: camelize(p.first default "x"),
    tags: (p.tags default []) orderBy $,
    flags: (p.flags default []) filter ($ != null) distinctBy $
  },
  lines: (payload.text default "") splitBy "\n" map trim($) filter (not isEmpty($)),
  counts: (payload.words default []) reduce ((word, acc = {}) -> acc ++ { (word): 1 })
}
)";

// The timed compilations alone, apart from the first one (an instruction count can select it).
template <class Compile>
[[gnu::noinline]] auto timedCompile(Compile& compile) {
  return compile();
}

// The script's type-checking chain against a cache that holds the module types already (one
// compilation before the timing): parse, scope, checks and type check of the script alone.
void WarmScript(benchmark::State& state, const char* text, bool typeCheck) {
  auto engine = checkingEngine(true);
  const sdk::CorvResourceRef resource = sdk::DefaultCorvResource::make("script.cvl", text);
  const parser::MappingParser& parser = parser::MappingParser::instance();
  auto compile = [&] {
    std::unique_ptr<parser::ParsingContext> context =
        parser::ParsingContext::apply(parser::ResourceIdentifier("script"), engine->manager, engine->componentManager);
    context->skipVerification(false);
    context->addImplicitInput("payload", nullptr);
    const bool parsed = typeCheck ? parser.parse(parser.typeCheckingChain(), resource, *context).hasResult()
                                  : parser.parse(parser.scopePhase(), resource, *context).hasResult();
    const bool ok = parsed &&
                    context->messageCollector().errorMessages().empty();
    return std::make_pair(ok, ok ? std::string() : context->messageCollector().errorMessageString());
  };
  if (auto [ok, errors] = compile(); !ok) {
    state.SkipWithError(("the script does not type-check: " + errors.substr(0, 400)).c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(timedCompile(compile));
  state.counters["bytes"] = static_cast<double>(std::char_traits<char>::length(text));
}

// Registered at start-up, one benchmark per module: the list comes from the resources folder.
const bool kRegistered = [] {
  for (const bool typeCheck : {true, false}) {
    const std::string stage = typeCheck ? "TypeChecked" : "ScopedOnly";
    benchmark::RegisterBenchmark(("ColdStandardLibrary/" + stage).c_str(), ColdStandardLibrary, typeCheck)
        ->Unit(benchmark::kMillisecond);
    for (const std::string& name : standardModules()) {
      benchmark::RegisterBenchmark(("ColdModule/" + stage + "/" + name).c_str(), ColdModule, name, typeCheck)
          ->Unit(benchmark::kMillisecond);
    }
  }
  for (const bool typeCheck : {true, false}) {
    const std::string stage = typeCheck ? "TypeChecked" : "ScopedOnly";
    benchmark::RegisterBenchmark(("WarmScript/" + stage + "/Small").c_str(), WarmScript, kSmallScript, typeCheck)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("WarmScript/" + stage + "/TwoKilobytes").c_str(), WarmScript, kTwoKilobyteScript, typeCheck)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

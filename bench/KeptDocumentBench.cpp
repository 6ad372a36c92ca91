// Runs at once over documents a module keeps, as a long-lived host runs them: a module keeps two
// streamed XML documents in lazy variables, and a script maps the 3,000 orders of one, looking each
// order's customer up in the other by name. The documents are read once, by a first run; then each
// round runs the script once alone, then on 16 threads at once, every run on the one engine.
// Counters (medians of the rounds): alone_ms (the run alone), at_once_ms (the median run of the 16),
// at_once_max_ms (the slowest of them) and max_over_alone (at_once_max_ms / alone_ms); wall_ms is
// the time of the 16 runs together. CORVANE_KEPT_THREADS sets the runs at once (default 16).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "EngineHost.h"
#include "corvane.h"

namespace {

using namespace corvane;

constexpr int kOrders = 3000;
constexpr int kCustomers = 300;

std::string moduleText;

const char* resolve(graal_isolatethread_t*, void*, const char* path) {
  return std::strcmp(path, "/bench/Kept.cvl") == 0 ? moduleText.c_str() : nullptr;
}

const char* kScript =
    "%cv 2.0\nimport * from bench::Kept\noutput application/json\n---\n"
    "((orders.root as Object).*order as Array<Object>) map (o: Object) -> {\n"
    "  id: o.id,\n"
    "  amount: o.amount,\n"
    "  customer: ((customers.root as Object)[o.customer as String] as Object).name,\n"
    "  city: ((customers.root as Object)[o.customer as String] as Object).city\n"
    "}\n";

struct Documents {
  std::filesystem::path folder;
  Documents() {
    char folderTemplate[] = "/tmp/corvane-kept-bench-XXXXXX";
    folder = ::mkdtemp(folderTemplate);
    {
      std::ofstream out(folder / "orders.xml");
      out << "<root>";
      for (int i = 0; i < kOrders; ++i) {
        out << "<order><id>" << i << "</id><customer>c" << (i * 7919) % kCustomers << "</customer><amount>"
            << (i % 97) * 3 << ".5</amount><note>order " << i << " of the kept document</note></order>";
      }
      out << "</root>";
    }
    {
      std::ofstream out(folder / "customers.xml");
      out << "<root>";
      for (int i = 0; i < kCustomers; ++i) {
        out << "<c" << i << "><name>Customer " << i << "</name><city>City " << i % 17 << "</city></c" << i << ">";
      }
      out << "</root>";
    }
    moduleText = "%cv 2.0\n@Lazy\nvar orders: Object = readUrl(\"file://" + (folder / "orders.xml").string() +
                 "\", \"application/xml\", {streaming: true}) as Object\n"
                 "@Lazy\nvar customers: Object = readUrl(\"file://" + (folder / "customers.xml").string() +
                 "\", \"application/xml\", {streaming: true}) as Object\n";
  }
  ~Documents() { std::filesystem::remove_all(folder); }
};

double runMs(graal_isolatethread_t* thread, std::int64_t engine, bool& ok) {
  const auto start = std::chrono::steady_clock::now();
  char* answer = run_script_engine(thread, engine, kScript, "{}");
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  ok = ok && answer != nullptr && std::strncmp(answer, "{\"success\":true", 15) == 0;
  free_cstring(thread, answer);
  return ms;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_KeptDocumentsAloneAndAtOnce(benchmark::State& state) {
  static Documents documents;
  ::setenv("com.ostrandel.cv.security.default_privileges", "Resource", 1);
  const int threads = std::atoi(bench::envOr("CORVANE_KEPT_THREADS", "16").c_str());
  graal_isolate_t* isolate = nullptr;
  graal_isolatethread_t* thread = nullptr;
  graal_create_isolate(nullptr, &isolate, &thread);
  const std::int64_t engine = create_engine_with_resolver(thread, resolve, nullptr);
  bool ok = true;
  runMs(thread, engine, ok);  // reads both documents
  std::vector<double> alone, typical, slowest, wall;
  for (auto _ : state) {
    alone.push_back(runMs(thread, engine, ok));
    std::vector<double> took(static_cast<std::size_t>(threads));
    std::latch start(threads + 1);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        graal_isolatethread_t* own = nullptr;
        const bool attached = graal_attach_thread(isolate, &own) == 0;
        start.arrive_and_wait();
        if (!attached) return;
        took[static_cast<std::size_t>(t)] = runMs(own, engine, ok);
        graal_detach_thread(own);
      });
    }
    start.arrive_and_wait();
    const auto begun = std::chrono::steady_clock::now();
    for (std::thread& worker : workers) worker.join();
    wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count());
    typical.push_back(median(took));
    slowest.push_back(*std::max_element(took.begin(), took.end()));
  }
  destroy_engine(thread, engine);
  graal_tear_down_isolate(thread);
  if (!ok) {
    state.SkipWithError("a run failed");
    return;
  }
  state.counters["alone_ms"] = median(alone);
  state.counters["at_once_ms"] = median(typical);
  state.counters["at_once_max_ms"] = median(slowest);
  state.counters["max_over_alone"] = median(slowest) / median(alone);
  state.counters["wall_ms"] = median(wall);
}

}  // namespace

BENCHMARK(BM_KeptDocumentsAloneAndAtOnce)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

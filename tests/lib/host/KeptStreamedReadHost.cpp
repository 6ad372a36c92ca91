// A C++ host whose module keeps a streamed read of a file in a lazy variable (CSV, JSON, XML, an
// XML document whose groups are read on use, a group's first child only, and one whose runs look
// members up in another part of it) or a CSV file's index (past what an input holds in memory,
// filled as records are asked for); with the argument "binaries", a binary it encodes from lines on
// first need, a file read as a binary (past what an input holds in memory: its bytes go on into a
// buffer file as they are pulled) or the lines read from one. The script reads all of it. One
// engine runs the script under time limits of 1 ms and up, each cutting the read somewhere, then
// once without a limit: that run answers what a run on a new engine answers (no record or byte
// lost, no failure blamed on the well-formed input, no time-out of an earlier run). Then sixteen
// threads read one kept value at once, on new engines round after round, in two orders where a
// case gives them, half of them first under short limits: every run answers what one run alone
// answers, or its time-out. A kept collection (read once, kept nowhere) read by sixteen runs at
// once gives each record to one of them.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "ConcurrentRuns.h"
#include "corvane.h"
#include "HostCheck.h"

namespace {

int failures = 0;

struct Case {
  const char* name;
  // Writes the file the module reads; none for a module that reads no file.
  std::function<void(std::ofstream&)> write;
  // The module's declarations, %FILE% standing for the file's path.
  const char* module;
  const char* body;
  // The same reads in another order, or none: on threads, half the runs read that way.
  const char* otherOrder = nullptr;
  // The runs at once (a CSV index's runs take turns at its lock: eight show as much as sixteen).
  int threads = 16;
};

// The documents; the binaries below (each set a test of its own, so that each ends within the
// test's time under a sanitizer).
const Case kDocuments[] = {
    {"csv",
     [](std::ofstream& out) {
       out << "id,name\n";
       for (int i = 0; i < 50000; ++i) out << i << ",name" << i << "\n";
     },
     "@Lazy\nvar sdoc: Array<Object> = readUrl(\"file://%FILE%\", \"application/csv\", {streaming: true}) as Array<Object>\n",
     "{n: sizeOf(sdoc), sum: sdoc reduce ((r: Object, s: Number = 0) -> s + (r.id as Number))}"},
    {"json",
     [](std::ofstream& out) {
       out << "[";
       for (int i = 0; i < 20000; ++i) out << (i ? ",\n" : "") << "{\"id\": " << i << ", \"name\": \"record number " << i << "\"}";
       out << "]";
     },
     "@Lazy\nvar sdoc: Array<Object> = readUrl(\"file://%FILE%\", \"application/json\", {streaming: true}) as Array<Object>\n",
     "{n: sizeOf(sdoc), sum: sdoc reduce ((r: Object, s: Number = 0) -> s + (r.id as Number))}"},
    {"xml",
     [](std::ofstream& out) {
       out << "<root>";
       for (int i = 0; i < 50000; ++i) out << "<e id=\"" << i << "\">" << i << "</e>";
       out << "</root>";
     },
     "@Lazy\nvar sdoc: Object = readUrl(\"file://%FILE%\", \"application/xml\", {streaming: true}) as Object\n",
     "do { var es = (sdoc.root as Object).*e as Array<Number> --- "
     "{n: sizeOf(es), sum: es reduce ((e: Number, s: Number = 0) -> s + e)} }"},
    // Groups too long to be read whole: moving to the next one reads the rest of the one before.
    {"xml read on use",
     [](std::ofstream& out) {
       out << "<root>";
       for (int i = 0; i < 400; ++i) {
         out << "<g>";
         for (int j = 0; j < 40; ++j) out << "<e>" << std::string(300, 'x') << i << "</e>";
         out << "</g>";
       }
       out << "</root>";
     },
     "@Lazy\nvar sdoc: Object = readUrl(\"file://%FILE%\", \"application/xml\", {streaming: true}) as Object\n",
     "do { var gs = (sdoc.root as Object).*g as Array<Object> --- "
     "{n: sizeOf(gs), sum: gs reduce ((g: Object, s: Number = 0) -> s + sizeOf(g.e as String))} }"},
    // Each order's customer looked up in another part of the document: every run reads what the
    // others read, and once read, reads it without waiting for them.
    {"xml look-ups",
     [](std::ofstream& out) {
       out << "<root><customers>";
       for (int i = 0; i < 300; ++i) out << "<c" << i << "><name>customer " << i << "</name></c" << i << ">";
       out << "</customers><orders>";
       for (int i = 0; i < 3000; ++i) out << "<order><id>" << i << "</id><customer>c" << i * 7919 % 300 << "</customer></order>";
       out << "</orders></root>";
     },
     "@Lazy\nvar sdoc: Object = readUrl(\"file://%FILE%\", \"application/xml\", {streaming: true}) as Object\n",
     "do { var cs = (sdoc.root as Object).customers as Object\n"
     "var names = (((sdoc.root as Object).orders as Object).*order as Array<Object>) map (o: Object) -> "
     "(cs[o.customer as String] as Object).name as String --- "
     "{n: sizeOf(names), sum: names reduce ((n: String, s: Number = 0) -> s + sizeOf(n))} }"},
    // Not streamed: the index grows as records are asked for.
    {"csv index",
     [](std::ofstream& out) {
       out << "id,name\n";
       for (int i = 0; i < 150000; ++i) out << i << ",name" << i << "\n";
     },
     "@Lazy\nvar sdoc: Array<Object> = readUrl(\"file://%FILE%\", \"application/csv\") as Array<Object>\n",
     "{n: sizeOf(sdoc), sum: sdoc reduce ((r: Object, s: Number = 0) -> s + (r.id as Number))}", nullptr, 8},
};

const Case kBinaries[] = {
    {"lines",
     nullptr,
     "import * from cv::core::Binaries\n"
     "@Lazy\nvar bin: Binary = writeLinesWith(((1 to 300000) as Array<Number>) map (i) -> \"line \" ++ i, \"UTF-8\")\n",
     "{n: sizeOf(bin), lines: sizeOf(cv::core::Binaries::readLinesWith(bin, \"UTF-8\"))}"},
    {"binary of a file",
     [](std::ofstream& out) {
       for (int i = 0; i < 300000; ++i) out << "line " << i << "\n";
     },
     "@Lazy\nvar kept: Binary = readUrl(\"file://%FILE%\", \"application/octet-stream\") as Binary\n",
     "{n: sizeOf(kept), lines: sizeOf(cv::core::Binaries::readLinesWith(kept, \"UTF-8\")), "
     "last: cv::core::Binaries::readLinesWith(kept, \"UTF-8\")[-1]}",
     "{last: cv::core::Binaries::readLinesWith(kept, \"UTF-8\")[-1], "
     "lines: sizeOf(cv::core::Binaries::readLinesWith(kept, \"UTF-8\")), n: sizeOf(kept)}"},
    {"lines of a kept binary",
     [](std::ofstream& out) {
       for (int i = 0; i < 300000; ++i) out << "line " << i << "\n";
     },
     "import * from cv::core::Binaries\n"
     "@Lazy\nvar kept: Binary = readUrl(\"file://%FILE%\", \"application/octet-stream\") as Binary\n"
     "@Lazy\nvar lines: Array<String> = readLinesWith(kept, \"UTF-8\")\n",
     "{n: sizeOf(lines), last: lines[-1], sum: lines reduce ((l: String, s: Number = 0) -> s + sizeOf(l))}"},
};

std::string run(graal_isolatethread_t* thread, std::int64_t engine, const std::string& script, int limit) {
  const std::string inputs = limit > 0 ? "{\"timeOut\": " + std::to_string(limit) + "}" : "{}";
  char* answer = run_script_engine(thread, engine, script.c_str(), inputs.c_str());
  std::string text = answer ? answer : "(null)";
  free_cstring(thread, answer);
  return text;
}

constexpr int kThreads = 16;  // a kept collection's
constexpr int kRounds = 3;

// A script and what a run of it on a new engine answers.
struct Answered {
  std::string script;
  std::string expected;
};

// The threads start at once on an engine of their own round (the value read anew), thread t running
// the scripts' t-th in turn; each odd one runs under a limit first (1 to 48 ms, cutting the read
// anywhere or none), then every one without.
void keptReadOnThreads(graal_isolate_t* isolate, graal_isolatethread_t* thread, const Case& c,
                       const std::vector<Answered>& scripts) {
  int wrong = 0;
  const int threads = c.threads;
  for (int round = 0; round < kRounds; ++round) {
    const std::int64_t engine = create_engine_with_resolver(thread, corvane::testing::resolveKept, nullptr);
    std::vector<std::string> limited(threads);
    std::vector<std::string> whole(threads);
    std::latch start(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        const std::string& script = scripts[static_cast<std::size_t>(t) % scripts.size()].script;
        graal_isolatethread_t* own = nullptr;
        const bool attached = graal_attach_thread(isolate, &own) == 0;
        start.arrive_and_wait();
        if (!attached) return;
        if (t % 2) limited[t] = run(own, engine, script, 1 + (round * threads + t) * 7 % 48);
        whole[t] = run(own, engine, script, 0);
        graal_detach_thread(own);
      });
    }
    for (std::thread& worker : workers) worker.join();
    destroy_engine(thread, engine);
    for (int t = 0; t < threads; ++t) {
      const std::string& expected = scripts[static_cast<std::size_t>(t) % scripts.size()].expected;
      const bool cutOrWhole = limited[t].empty() || limited[t] == expected ||
                              limited[t].find("which exceeds the max time") != std::string::npos;
      if ((whole[t] != expected || !cutOrWhole) && wrong++ == 0) {
        std::fprintf(stderr, "%s on threads, round %d: %.400s\nlimited first: %.400s\nnew engine: %.400s\n", c.name, round,
                     whole[t].c_str(), limited[t].c_str(), expected.c_str());
      }
    }
  }
  CHECK(wrong == 0);
}

void keptReadAfterCutRuns(graal_isolate_t* isolate, graal_isolatethread_t* thread, const Case& c,
                          const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / "input";
  if (c.write) {
    std::ofstream out(file, std::ios::binary);
    c.write(out);
  }
  corvane::testing::keepModule(c.module, file.string());
  std::vector<Answered> scripts;
  for (const char* body : {c.body, c.otherOrder}) {
    if (body == nullptr) continue;
    const std::string script =
        std::string("%cv 2.0\nimport * from mylib::Kept\noutput application/json indent=false\n---\n") + body;
    const std::int64_t fresh = create_engine_with_resolver(thread, corvane::testing::resolveKept, nullptr);
    scripts.push_back({script, run(thread, fresh, script, 0)});
    destroy_engine(thread, fresh);
    CHECK(scripts.back().expected.rfind("{\"success\":true", 0) == 0);
  }
  const std::string& script = scripts[0].script;
  const std::string& expected = scripts[0].expected;

  // Limits of 1 to 30 ms, then longer ones (a sanitizer's build compiles the script for longer than
  // that), until a run ends within its limit: each run before reads on where the last one was cut.
  const std::int64_t engine = create_engine_with_resolver(thread, corvane::testing::resolveKept, nullptr);
  int cut = 0;
  for (int limit = 1; limit <= 5000; limit = limit < 30 ? limit + 1 : limit * 3 / 2) {
    const std::string answer = run(thread, engine, script, limit);
    if (answer.find("Execution took") != std::string::npos) ++cut;
    if (answer.rfind("{\"success\":true", 0) == 0) break;
  }
  // (Otherwise no read was cut, and the test shows nothing.)
  CHECK(cut > 0);
  const std::string whole = run(thread, engine, script, 0);
  CHECK(whole == expected);
  if (whole != expected) {
    std::fprintf(stderr, "%s after %d cut runs: %.400s\nnew engine: %.400s\n", c.name, cut, whole.c_str(), expected.c_str());
  }
  destroy_engine(thread, engine);
  keptReadOnThreads(isolate, thread, c, scripts);
}

// The number a run answered; -1 without one.
long answeredNumber(const std::string& answer) {
  const std::string text = corvane::testing::resultText(answer);
  return text.empty() ? -1 : std::strtol(text.c_str(), nullptr, 10);
}

void keptCollectionOnThreads(graal_isolate_t* isolate, graal_isolatethread_t* thread,
                             const std::filesystem::path& folder) {
  constexpr int kRecords = 50000;
  const std::filesystem::path file = folder / "collection";
  {
    std::ofstream out(file, std::ios::binary);
    out << "<root>";
    for (int i = 0; i < kRecords; ++i) out << "<e id=\"" << i << "\">" << i << "</e>";
    out << "</root>";
  }
  corvane::testing::keptModule = "%cv 2.0\n@Lazy\nvar sdoc: Object = readUrl(\"file://" + file.string() +
               "\", \"application/xml\", {streaming: true, collectionPath: \"root\"}) as Object\n";
  const std::string script =
      "%cv 2.0\nimport * from mylib::Kept\noutput application/json\n---\n"
      "sizeOf(((sdoc.root as Object).*e default []) as Array<Number>)";
  for (int round = 0; round < kRounds; ++round) {
    const std::int64_t engine = create_engine_with_resolver(thread, corvane::testing::resolveKept, nullptr);
    std::vector<long> taken(kThreads, -1);
    std::latch start(kThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
      workers.emplace_back([&, t] {
        graal_isolatethread_t* own = nullptr;
        const bool attached = graal_attach_thread(isolate, &own) == 0;
        start.arrive_and_wait();
        if (!attached) return;
        taken[t] = answeredNumber(run(own, engine, script, 0));
        graal_detach_thread(own);
      });
    }
    for (std::thread& worker : workers) worker.join();
    long all = 0;
    for (long n : taken) all += n < 0 ? kRecords + 1 : n;
    CHECK(all == kRecords);
    // (Read once: nothing is left for a later run.)
    CHECK(answeredNumber(run(thread, engine, script, 0)) == 0);
    destroy_engine(thread, engine);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool binaries = argc > 1 && std::strcmp(argv[1], "binaries") == 0;
  char folderTemplate[] = "/tmp/corvane-kept-streamed-XXXXXX";
  if (::mkdtemp(folderTemplate) == nullptr) return 1;
  const std::filesystem::path folder(folderTemplate);
  ::setenv("com.ostrandel.cv.security.default_privileges", "Resource", 1);

  graal_isolate_t* isolate = nullptr;
  graal_isolatethread_t* thread = nullptr;
  if (graal_create_isolate(nullptr, &isolate, &thread) != 0) return 1;
  if (binaries) {
    for (const Case& c : kBinaries) keptReadAfterCutRuns(isolate, thread, c, folder);
  } else {
    for (const Case& c : kDocuments) keptReadAfterCutRuns(isolate, thread, c, folder);
    keptCollectionOnThreads(isolate, thread, folder);
  }
  graal_tear_down_isolate(thread);
  std::filesystem::remove_all(folder);
  return failures == 0 ? 0 : 1;
}

// A C++ host whose runs, on several attached threads at once, read one JSON file document that a
// module keeps in a lazy variable (read by the first run that needs it, then shared by every run
// of the engine): each run visits the records (member names, long and escaped strings, numbers,
// selections of every member of a name, the raw texts the writer copies), and every run answers
// what one run alone answers. The file is indexed; with an argument "spilled" the index lives in
// files (small "indexsize"), read back through their buffers.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "corvane.h"
#include "HostCheck.h"

namespace {

int failures = 0;

constexpr int kThreads = 8;
constexpr int kRunsPerThread = 12;
constexpr int kRecords = 1500;

constexpr const char* kModule =
    "%cv 2.0\n"
    "@Lazy\n"
    "var doc: Object = readUrl(\"file:doc.json\", \"application/json\") as Object\n"
    "fun records(): Array<Object> = doc.records as Array<Object>\n";

// Reads every kind of value of every record, in an order of the run's own (each run of a thread
// starts at another record, so that the runs read different places at once), and each record's
// members by name and by a selection of all the members of a name.
std::string script(int start) {
  return "%cv 2.0\n"
         "import * from mylib::Data\n"
         "output application/json indent=false\n"
         "var order: Array<Object> = records() map (r, i) -> records()[(i * 7919 + " + std::to_string(start) + ") mod " +
         std::to_string(kRecords) + "]\n"
         "---\n"
         "{\n"
         "  ids: order reduce ((r: Object, sum: Number = 0) -> (sum + (r.id as Number)) as Number),\n"
         "  scores: order reduce ((r: Object, sum: Number = 0) -> (sum + (r.score as Number)) as Number),\n"
         "  lengths: order reduce ((r: Object, sum: Number = 0) -> (sum + sizeOf(r.name as String) + sizeOf(r.note as String)) as Number),\n"
         "  tags: order reduce ((r: Object, sum: Number = 0) -> (sum + sizeOf((r.*tag as Array<String>) joinBy \"\")) as Number),\n"
         "  upper: order reduce ((r: Object, sum: Number = 0) -> (sum + sizeOf(upper(r.name as String))) as Number),\n"
         "  raw: records()[0 to 9] map (r: Object) -> r.note,\n"
         "  keys: (records()[7] as Object) pluck $$\n"
         "}\n";
}

const char* resolve(graal_isolatethread_t*, void*, const char* path) {
  return std::strcmp(path, "/mylib/Data.cvl") == 0 ? kModule : nullptr;
}

// Records of long texts (past the texts the index keeps by their raw form), escapes, repeated
// member names and numbers of both forms.
void writeDocument(const std::filesystem::path& file) {
  std::ofstream out(file);
  out << "{\"records\": [\n";
  for (int i = 0; i < kRecords; ++i) {
    out << (i ? ",\n" : "") << "{\"id\": " << i << ", \"name\": \"record number " << i << " of the kept document\", "
        << "\"note\": \"caf\\u00e9 " << i * 7 << " \\\"quoted\\\" and a tab\\t" << std::string(static_cast<std::size_t>(i % 40), 'x')
        << "\", \"tag\": \"t" << i % 3 << "\", \"tag\": \"u" << i % 5 << "\", \"score\": " << i << ".25}";
  }
  out << "\n]}\n";
}

char* runOnce(graal_isolatethread_t* thread, std::int64_t engine, int start) {
  return run_script_engine(thread, engine, script(start).c_str(), "{}");
}

}  // namespace

int main(int argc, char** argv) {
  const bool spilled = argc > 1 && std::strcmp(argv[1], "spilled") == 0;
  char folderTemplate[] = "/tmp/corvane-kept-document-XXXXXX";
  if (::mkdtemp(folderTemplate) == nullptr) return 1;
  const std::filesystem::path folder(folderTemplate);
  writeDocument(folder / "doc.json");
  std::filesystem::current_path(folder);
  ::setenv("com.ostrandel.cv.security.default_privileges", "Resource", 1);
  // A small allotment: the file is indexed (not held in memory), its long texts read lazily.
  ::setenv("com.ostrandel.cv.max_memory_allocation", "64", 1);
  if (spilled) ::setenv("com.ostrandel.cv.indexsize", "64", 1);

  graal_isolate_t* isolate = nullptr;
  graal_isolatethread_t* thread = nullptr;
  if (graal_create_isolate(nullptr, &isolate, &thread) != 0) return 1;
  const std::int64_t engine = create_engine_with_resolver(thread, resolve, nullptr);
  CHECK(engine != 0);

  // A first engine whose document no run keeps yet: the runs race to read it.
  std::vector<std::string> answers(kThreads * kRunsPerThread);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      graal_isolatethread_t* own = nullptr;
      if (graal_attach_thread(isolate, &own) != 0) return;
      for (int r = 0; r < kRunsPerThread; ++r) {
        char* answer = runOnce(own, engine, (t * kRunsPerThread + r) * 97 % kRecords);
        answers[static_cast<std::size_t>(t * kRunsPerThread + r)] = answer ? answer : "(null)";
        free_cstring(own, answer);
      }
      graal_detach_thread(own);
    });
  }
  for (std::thread& worker : workers) worker.join();

  // One run alone, on an engine of its own, answers the same.
  const std::int64_t alone = create_engine_with_resolver(thread, resolve, nullptr);
  char* expected = runOnce(thread, alone, 0);
  CHECK(expected != nullptr && std::strncmp(expected, "{\"success\":true", 15) == 0);
  if (expected != nullptr && std::strncmp(expected, "{\"success\":true", 15) != 0) std::fprintf(stderr, "alone: %s\n", expected);
  int wrong = 0;
  for (const std::string& answer : answers) {
    if (expected == nullptr || answer != expected) {
      if (wrong++ == 0) std::fprintf(stderr, "a concurrent run answered: %.400s\n", answer.c_str());
    }
  }
  CHECK(wrong == 0);
  if (wrong) std::fprintf(stderr, "%d of %d concurrent runs answered otherwise\n", wrong, static_cast<int>(answers.size()));
  free_cstring(thread, expected);
  destroy_engine(thread, alone);
  destroy_engine(thread, engine);
  graal_tear_down_isolate(thread);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(folder);
  return failures == 0 ? 0 : 1;
}

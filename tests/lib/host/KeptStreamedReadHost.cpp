// A C++ host whose module keeps a streamed read of a file in a lazy variable (CSV, JSON, XML, and an
// XML document whose groups are read on use, a group's first child only), or a binary it encodes
// from lines on first need, and whose script reads all of it. One engine runs the script under time
// limits of 1 ms and up, each cutting the read somewhere, then once without a limit: that run
// answers what a run on a new engine answers (no record lost, no failure blamed on the well-formed
// input, no time-out of an earlier run).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "corvane.h"
#include "HostCheck.h"

namespace {

int failures = 0;

std::string moduleText;

const char* resolve(graal_isolatethread_t*, void*, const char* path) {
  return std::strcmp(path, "/mylib/Kept.cvl") == 0 ? moduleText.c_str() : nullptr;
}

struct Case {
  const char* name;
  // Writes the file the module reads; none for a module that reads no file.
  std::function<void(std::ofstream&)> write;
  // The module's declarations, %FILE% standing for the file's path.
  const char* module;
  const char* body;
};

const Case kCases[] = {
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
    {"lines",
     nullptr,
     "import * from cv::core::Binaries\n"
     "@Lazy\nvar bin: Binary = writeLinesWith(((1 to 300000) as Array<Number>) map (i) -> \"line \" ++ i, \"UTF-8\")\n",
     "sizeOf(bin)"},
};

std::string run(graal_isolatethread_t* thread, std::int64_t engine, const std::string& script, int limit) {
  const std::string inputs = limit > 0 ? "{\"timeOut\": " + std::to_string(limit) + "}" : "{}";
  char* answer = run_script_engine(thread, engine, script.c_str(), inputs.c_str());
  std::string text = answer ? answer : "(null)";
  free_cstring(thread, answer);
  return text;
}

void keptReadAfterCutRuns(graal_isolatethread_t* thread, const Case& c, const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / "input";
  if (c.write) {
    std::ofstream out(file, std::ios::binary);
    c.write(out);
  }
  moduleText = "%cv 2.0\n" + std::string(c.module);
  for (std::size_t at; (at = moduleText.find("%FILE%")) != std::string::npos;) moduleText.replace(at, 6, file.string());
  const std::string script =
      std::string("%cv 2.0\nimport * from mylib::Kept\noutput application/json indent=false\n---\n") + c.body;

  const std::int64_t fresh = create_engine_with_resolver(thread, resolve, nullptr);
  const std::string expected = run(thread, fresh, script, 0);
  destroy_engine(thread, fresh);
  CHECK(expected.rfind("{\"success\":true", 0) == 0);

  // Limits of 1 to 30 ms, then longer ones (a sanitizer's build compiles the script for longer than
  // that), until a run ends within its limit: each run before reads on where the last one was cut.
  const std::int64_t engine = create_engine_with_resolver(thread, resolve, nullptr);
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
}

}  // namespace

int main() {
  char folderTemplate[] = "/tmp/corvane-kept-streamed-XXXXXX";
  if (::mkdtemp(folderTemplate) == nullptr) return 1;
  const std::filesystem::path folder(folderTemplate);
  ::setenv("com.ostrandel.cv.security.default_privileges", "Resource", 1);

  graal_isolate_t* isolate = nullptr;
  graal_isolatethread_t* thread = nullptr;
  if (graal_create_isolate(nullptr, &isolate, &thread) != 0) return 1;
  for (const Case& c : kCases) keptReadAfterCutRuns(thread, c, folder);
  graal_tear_down_isolate(thread);
  std::filesystem::remove_all(folder);
  return failures == 0 ? 0 : 1;
}

// A C++ host whose module keeps a value read from a named pipe that the host fills: a streamed XML
// document, a CSV file's index (past what an input holds in memory) and a streamed JSON read that
// the lazy variable reads whole. A first run, without a limit, reads the value while the host holds
// the pipe's rest back, so that it holds the value's lock, blocked in the read. A second run, on
// another thread and under a 20 ms limit, asks for what that read has not reached: it fails with
// the time-limit error, within its limit and the margin of a check, while the first still waits.
// Then the host writes the rest, which the first run reads to its end: it answers whole, and a run
// after it reads what the second asked for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "ConcurrentRuns.h"
#include "corvane.h"
#include "HostCheck.h"

namespace {

int failures = 0;

struct Case {
  const char* name;
  // The module's declaration, %FILE% standing for the pipe's path.
  const char* module;
  // What the host writes before it holds back, and the rest.
  std::string first;
  std::string rest;
  // The first run's body (it blocks in the read), the limited run's, and what a run of that body
  // answers once the value is read.
  const char* holding;
  const char* waiting;
  const char* afterwards;
};

std::string csvRows(int from, int to) {
  std::string rows;
  for (int i = from; i < to; ++i) rows += std::to_string(i) + ",name" + std::to_string(i) + "\n";
  return rows;
}

const Case kCases[] = {
    {"streamed xml",
     "@Lazy\nvar kept: Object = readUrl(\"file://%FILE%\", \"application/xml\", {streaming: true}) as Object\n",
     "<root><a>" + std::string(1 << 20, 'x'), std::string(1 << 16, 'y') + "</a><b>2</b></root>",
     "sizeOf((kept.root as Object).a as String)", "(kept.root as Object).b", "\"2\""},
    {"csv index",
     "@Lazy\nvar kept: Array<Object> = readUrl(\"file://%FILE%\", \"application/csv\") as Array<Object>\n",
     "id,name\n" + csvRows(0, 200000), csvRows(200000, 250000), "kept[249999].name", "kept[0].name", "\"name0\""},
    {"streamed json",
     "@Lazy\nvar kept: Array<Object> = readUrl(\"file://%FILE%\", \"application/json\", {streaming: true}) as "
     "Array<Object>\n",
     "[{\"id\": 0}, {\"text\": \"" + std::string(1 << 20, 'x'), std::string(1 << 16, 'y') + "\"}, {\"id\": 2}]",
     "sizeOf(kept)", "kept[0].id", "0"},
};

std::string run(graal_isolatethread_t* thread, std::int64_t engine, const std::string& body, int limit) {
  const std::string script = "%cv 2.0\nimport * from mylib::Kept\noutput application/json\n---\n" + body;
  const std::string inputs = limit > 0 ? "{\"timeOut\": " + std::to_string(limit) + "}" : "{}";
  char* answer = run_script_engine(thread, engine, script.c_str(), inputs.c_str());
  std::string text = answer ? answer : "(null)";
  free_cstring(thread, answer);
  return text;
}

// A run on a thread of its own, attached for it.
std::future<std::string> runOnThread(graal_isolate_t* isolate, std::int64_t engine, const char* body, int limit) {
  return std::async(std::launch::async, [=] {
    graal_isolatethread_t* own = nullptr;
    if (graal_attach_thread(isolate, &own) != 0) return std::string("(not attached)");
    std::string answer = run(own, engine, body, limit);
    graal_detach_thread(own);
    return answer;
  });
}

bool writeAll(int fd, const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

void waitingRunEndsAtItsLimit(graal_isolate_t* isolate, graal_isolatethread_t* thread, const Case& c,
                              const std::filesystem::path& folder) {
  const std::filesystem::path pipe = folder / (std::string(c.name).replace(std::string(c.name).find(' '), 1, "-"));
  CHECK(::mkfifo(pipe.c_str(), 0600) == 0);
  corvane::testing::keepModule(c.module, pipe.string());
  const std::int64_t engine = create_engine_with_resolver(thread, corvane::testing::resolveKept, nullptr);

  // The first run opens the pipe and reads what the host writes, then waits in the read for the rest.
  std::future<std::string> holding = runOnThread(isolate, engine, c.holding, 0);
  const int fd = ::open(pipe.c_str(), O_WRONLY);
  CHECK(fd >= 0);
  // (The write returns once the reader has taken all but what the pipe holds: it is in the value.)
  CHECK(writeAll(fd, c.first));

  const auto start = std::chrono::steady_clock::now();
  std::future<std::string> waiting = runOnThread(isolate, engine, c.waiting, 20);
  const bool ended = waiting.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  CHECK(ended);
  CHECK(holding.wait_for(std::chrono::seconds(0)) == std::future_status::timeout);

  CHECK(writeAll(fd, c.rest));
  ::close(fd);
  const std::string waited = waiting.get();
  const std::string held = holding.get();
  // Its own time-out, of a few milliseconds past its limit as the error tells it (the margin of a
  // check: a sanitizer's build and a loaded machine take longer).
  const char* took = std::strstr(waited.c_str(), "Execution took: ");
  CHECK(took != nullptr && std::strstr(waited.c_str(), "which exceeds the max time: 20ms") != nullptr);
  CHECK(took == nullptr || std::atoi(took + std::strlen("Execution took: ")) < 1000);
  CHECK(ms < 5000);
  CHECK(held.rfind("{\"success\":true", 0) == 0);
  const std::string after = run(thread, engine, c.waiting, 0);
  CHECK(corvane::testing::resultText(after) == c.afterwards);
  if (!ended || took == nullptr || corvane::testing::resultText(after) != c.afterwards) {
    std::fprintf(stderr, "%s: the limited run (%.0f ms) answered %.300s\nthe first: %.300s\nafterwards: %.300s\n", c.name, ms,
                 waited.c_str(), held.c_str(), after.c_str());
  }
  destroy_engine(thread, engine);
}

}  // namespace

int main() {
  char folderTemplate[] = "/tmp/corvane-kept-wait-XXXXXX";
  if (::mkdtemp(folderTemplate) == nullptr) return 1;
  const std::filesystem::path folder(folderTemplate);
  ::setenv("com.ostrandel.cv.security.default_privileges", "Resource", 1);

  graal_isolate_t* isolate = nullptr;
  graal_isolatethread_t* thread = nullptr;
  if (graal_create_isolate(nullptr, &isolate, &thread) != 0) return 1;
  for (const Case& c : kCases) waitingRunEndsAtItsLimit(isolate, thread, c, folder);
  graal_tear_down_isolate(thread);
  std::filesystem::remove_all(folder);
  return failures == 0 ? 0 : 1;
}

// Runs end-to-end cases through the C interface, as a host would: one folder per case with
// script.cvl, inputs/<name>.<ext> and expected.<ext>, and optionally case.json for how the host calls
// (see CaseSettings). Each case runs in a child process (a crash or a hang fails that case only); the
// outcome is compared by media type and checked against a list of the cases expected to fail.
//
// expected.error holds a distinctive part of the error text; when it starts with "^" the rest must
// begin the text, when it starts with "=" the rest must be the whole text (blanks at its ends aside). A folder modules/ makes the engine ask a host resolver, which answers a module
// path (/mylib/Utils.cvl) with the file of that path below modules/. expected-log.txt lists lines
// each of which must appear in what the run wrote to standard error (its log), unexpected-log.txt
// lines none of which may appear there. A folder expected-dump/ runs the case with the
// reproduction files of failed runs on, in a folder of its own: each file of expected-dump/ must be
// in the one reproduction folder, compared by media type.
// A folder again/ with inputs/ and expected.<ext> of its own runs the script a second time, on the
// same engine after the first run, with again/'s inputs; both runs must pass.
#include "CaseComparison.h"
#include "../../lib/host/ThreadStackOverhead.h"

#include <corvane.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace corvane::cases;

namespace {

constexpr int kSkipped = 77;

struct CaseOutcome {
  bool passed = false;
  std::string reason;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// How the host runs a case, from the optional case.json:
//   "call": "engine" (run_script_engine, the default), "callback" (output through the write callback) or
//           "streaming" (also "streamInput", the input read through the read callback; the others go in
//           the inputs object);
//   "inputProperties": {"name": {...}}: the reader properties of an input;
//   "inputsMembers": {...}: further members of the inputs object, as they stand;
//   "inputsMembersFrom": "file": a file of the case whose text, not parsed, follows as further
//           members (for members the runner's own JSON could not hold: nested deeper, ill-formed);
//   "systemProperties": {"name": "value"}: set before the engine is created;
//   "threadStackKiB": the run happens on a host thread with this stack;
//   "threadSanitizerStackKiB": as threadStackKiB, under ThreadSanitizer only (whose shadow call stack
//           holds 64Ki calls: a recursion that the stack guard stops deeper than that kills it);
//   "limitSeconds": the runner's time limit for the case (default 60; five times that under
//           ThreadSanitizer): a guard against a hang, never a measure of speed, so 20 or more (what
//           a loaded machine under a sanitizer needs); how a cost grows is measured in bench/;
//   "peakResidentMiB": the most memory the case's process may have resident at once (not checked
//           under AddressSanitizer or ThreadSanitizer, whose shadow memory and quarantine count too);
//   "streamInputRepeat": N: the streamed input's first line once, then the rest of it N times over
//           (a large input made as the read callback asks for it);
//   "streamInputEnd": "text": with streamInputRepeat, the text once after the repeats (the end
//           of a document whose records the repeats make);
//   "attachedThread": true: the isolate and engine are made on the process's first thread and each
//           run happens on a new thread that attaches itself (graal_attach_thread), as a host's
//           pool of workers runs scripts;
//   "inCaseFolder": true: the case's process works in the case's folder, so that a script reads a
//           file of the case by a relative file URL ("file:data.xml");
//   "addressSpaceMiB": N: the case's process may map at most N MiB (RLIMIT_AS, set before the engine
//           is made), so that a run that exhausts memory meets the limit soon; such a case is
//           skipped under AddressSanitizer or ThreadSanitizer, whose shadow memory needs more.
struct CaseSettings {
  std::string call = "engine";
  std::string streamInput;
  std::vector<std::pair<std::string, std::string>> inputProperties;  // name, JSON object text
  std::vector<std::pair<std::string, std::string>> inputsMembers;    // name, JSON value text
  std::string inputsMembersText;                                     // from inputsMembersFrom
  std::vector<std::pair<std::string, std::string>> systemProperties;
  size_t threadStackKiB = 0;
  long limitSeconds = 60;
  long streamInputRepeat = 0;
  std::string streamInputEnd;
  long peakResidentMiB = 0;
  bool attachedThread = false;
  bool inCaseFolder = false;
  long addressSpaceMiB = 0;
};

std::string jsonText(const JsonNode& node) {
  switch (node.kind) {
    case JsonNode::Kind::Null: return "null";
    case JsonNode::Kind::True: return "true";
    case JsonNode::Kind::False: return "false";
    case JsonNode::Kind::Number: return node.text;
    case JsonNode::Kind::String: return jsonQuoted(node.text);
    case JsonNode::Kind::Array: {
      std::string out = "[";
      for (const auto& item : node.items) out += (out.size() > 1 ? "," : "") + jsonText(*item);
      return out + "]";
    }
    case JsonNode::Kind::Object: {
      std::string out = "{";
      for (const auto& [key, value] : node.members) out += (out.size() > 1 ? "," : "") + jsonQuoted(key) + ":" + jsonText(*value);
      return out + "}";
    }
  }
  return "null";
}

// A number setting as a whole number: the parser keeps numbers as digits and a power of ten
// ("6e1" for 60); a fraction is cut off.
long wholeNumber(const JsonNode& node) {
  const std::size_t e = node.text.find('e');
  long value = std::stol(node.text.substr(0, e));
  for (long exponent = e == std::string::npos ? 0 : std::stol(node.text.substr(e + 1)); exponent != 0;) {
    if (exponent > 0) value *= 10, --exponent;
    else value /= 10, ++exponent;
  }
  return value;
}

// Settings of a case; a case.json that does not read fails the case with its reason.
std::optional<CaseSettings> readSettings(const fs::path& caseDir, std::string& problem) {
  CaseSettings settings;
  if (!fs::exists(caseDir / "case.json")) return settings;
  auto root = parseJson(readFile(caseDir / "case.json"));
  if (!root || root->kind != JsonNode::Kind::Object) {
    problem = "case.json is not a JSON object";
    return std::nullopt;
  }
  for (const auto& [key, value] : root->members) {
    if (key == "call" && value->kind == JsonNode::Kind::String) {
      settings.call = value->text;
    } else if (key == "streamInput" && value->kind == JsonNode::Kind::String) {
      settings.streamInput = value->text;
    } else if (key == "inputProperties" && value->kind == JsonNode::Kind::Object) {
      for (const auto& [name, properties] : value->members) settings.inputProperties.emplace_back(name, jsonText(*properties));
    } else if (key == "inputsMembers" && value->kind == JsonNode::Kind::Object) {
      for (const auto& [name, member] : value->members) settings.inputsMembers.emplace_back(name, jsonText(*member));
    } else if (key == "inputsMembersFrom" && value->kind == JsonNode::Kind::String) {
      if (!fs::exists(caseDir / value->text)) {
        problem = "case.json: no file " + value->text;
        return std::nullopt;
      }
      settings.inputsMembersText = trimBlank(readFile(caseDir / value->text));
    } else if (key == "systemProperties" && value->kind == JsonNode::Kind::Object) {
      for (const auto& [name, text] : value->members) {
        settings.systemProperties.emplace_back(name, text->kind == JsonNode::Kind::String ? text->text : jsonText(*text));
      }
    } else if (key == "threadStackKiB" && value->kind == JsonNode::Kind::Number) {
      settings.threadStackKiB = static_cast<size_t>(wholeNumber(*value));
    } else if (key == "threadSanitizerStackKiB" && value->kind == JsonNode::Kind::Number) {
#if defined(__SANITIZE_THREAD__)
      settings.threadStackKiB = static_cast<size_t>(wholeNumber(*value));
#endif
    } else if (key == "limitSeconds" && value->kind == JsonNode::Kind::Number) {
      settings.limitSeconds = wholeNumber(*value);
    } else if (key == "streamInputRepeat" && value->kind == JsonNode::Kind::Number) {
      settings.streamInputRepeat = static_cast<long>(wholeNumber(*value));
    } else if (key == "streamInputEnd" && value->kind == JsonNode::Kind::String) {
      settings.streamInputEnd = value->text;
    } else if (key == "peakResidentMiB" && value->kind == JsonNode::Kind::Number) {
      settings.peakResidentMiB = wholeNumber(*value);
    } else if (key == "attachedThread" && (value->kind == JsonNode::Kind::True || value->kind == JsonNode::Kind::False)) {
      settings.attachedThread = value->kind == JsonNode::Kind::True;
    } else if (key == "inCaseFolder" && (value->kind == JsonNode::Kind::True || value->kind == JsonNode::Kind::False)) {
      settings.inCaseFolder = value->kind == JsonNode::Kind::True;
    } else if (key == "addressSpaceMiB" && value->kind == JsonNode::Kind::Number) {
      settings.addressSpaceMiB = wholeNumber(*value);
    } else {
      problem = "case.json: unknown or ill-typed member " + key;
      return std::nullopt;
    }
  }
  if (settings.call != "engine" && settings.call != "callback" && settings.call != "streaming") {
    problem = "case.json: unknown call " + settings.call;
    return std::nullopt;
  }
  if ((settings.call == "streaming") != !settings.streamInput.empty()) {
    problem = "case.json: \"streamInput\" goes with the call \"streaming\"";
    return std::nullopt;
  }
  return settings;
}

const std::map<std::string, std::string>& mediaTypesByExtension() {
  static const std::map<std::string, std::string> types{
      {"json", "application/json"},     {"xml", "application/xml"},
      {"csv", "application/csv"},       {"txt", "text/plain"},
      {"cv", "application/cv"},         {"properties", "text/x-java-properties"},
      {"urlencoded", "application/x-www-form-urlencoded"},
      {"bin", "application/octet-stream"}};
  return types;
}

std::string mediaTypeOf(const fs::path& file) {
  std::string extension = file.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  auto type = mediaTypesByExtension().find(extension);
  return type == mediaTypesByExtension().end() ? "application/octet-stream" : type->second;
}

std::string inputsObject(const fs::path& caseDir, const CaseSettings& settings) {
  std::vector<fs::path> files;
  if (fs::is_directory(caseDir / "inputs")) {
    for (const auto& entry : fs::directory_iterator(caseDir / "inputs")) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  std::string json = "{";
  for (const auto& file : files) {
    std::string name = file.stem().string();
    if (name == settings.streamInput) continue;
    if (json.size() > 1) json += ',';
    json += jsonQuoted(name) + ":{\"content\":\"" + base64Encode(readFile(file)) +
            "\",\"mimeType\":" + jsonQuoted(mediaTypeOf(file));
    for (const auto& [input, properties] : settings.inputProperties) {
      if (input == name) json += ",\"properties\":" + properties;
    }
    json += "}";
  }
  for (const auto& [name, member] : settings.inputsMembers) {
    if (json.size() > 1) json += ',';
    json += jsonQuoted(name) + ":" + member;
  }
  if (!settings.inputsMembersText.empty()) {
    if (json.size() > 1) json += ',';
    json += settings.inputsMembersText;
  }
  return json + "}";
}

std::optional<fs::path> inputFile(const fs::path& caseDir, const std::string& name) {
  if (!fs::is_directory(caseDir / "inputs")) return std::nullopt;
  for (const auto& entry : fs::directory_iterator(caseDir / "inputs")) {
    if (entry.is_regular_file() && entry.path().stem() == name) return entry.path();
  }
  return std::nullopt;
}

struct CallbackState {
  std::string output;
  FILE* input = nullptr;
  // A repeated input: the head once, then the body as many times as repeats says, then the end.
  std::string head, body, end;
  bool repeated = false;
  long repeats = 0;
  std::size_t at = 0;
  enum class Part { Head, Body, End, Done } part = Part::Head;
};

int32_t collectOutput(void* user, const uint8_t* bytes, int32_t length) {
  static_cast<CallbackState*>(user)->output.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  return 0;
}

int32_t readRepeated(CallbackState& state, uint8_t* buffer, int32_t capacity) {
  using Part = CallbackState::Part;
  int32_t filled = 0;
  while (filled < capacity && state.part != Part::Done) {
    const std::string& part = state.part == Part::Head ? state.head : state.part == Part::Body ? state.body : state.end;
    if (state.at == part.size()) {
      state.at = 0;
      if (state.part == Part::Head) {
        state.part = state.body.empty() ? Part::End : Part::Body;
      } else if (state.part == Part::Body) {
        if (--state.repeats <= 0) state.part = Part::End;
      } else {
        state.part = Part::Done;
      }
      continue;
    }
    const std::size_t count = std::min(part.size() - state.at, static_cast<std::size_t>(capacity - filled));
    std::memcpy(buffer + filled, part.data() + state.at, count);
    state.at += count;
    filled += static_cast<int32_t>(count);
  }
  return filled;
}

int32_t readInput(void* user, uint8_t* buffer, int32_t capacity) {
  auto& state = *static_cast<CallbackState*>(user);
  if (state.repeated) return readRepeated(state, buffer, capacity);
  FILE* input = state.input;
  size_t count = std::fread(buffer, 1, static_cast<size_t>(capacity), input);
  if (count == 0 && std::ferror(input)) return -1;
  return static_cast<int32_t>(count);
}

// Puts the streamed output back into the answer as "result", so that one judge serves every call.
std::string withResult(const std::string& answer, const std::string& output) {
  if (answer.size() < 2 || answer.back() != '}' || answer.find("\"success\":true") == std::string::npos) return answer;
  return answer.substr(0, answer.size() - 1) + ",\"result\":\"" + base64Encode(output) + "\"}";
}

std::optional<fs::path> expectedFile(const fs::path& caseDir) {
  for (const auto& entry : fs::directory_iterator(caseDir)) {
    if (entry.is_regular_file() && entry.path().stem() == "expected") return entry.path();
  }
  return std::nullopt;
}

// The host resolver of a case with modules/: the file of the asked path, kept until the next call.
struct HostModules {
  fs::path root;
  std::string text;
};

const char* resolveModule(graal_isolatethread_t*, void* user, const char* modulePath) {
  auto* modules = static_cast<HostModules*>(user);
  const fs::path file = modules->root / fs::path(modulePath).relative_path();
  if (!fs::is_regular_file(file)) return nullptr;
  modules->text = readFile(file);
  return modules->text.c_str();
}

// Runs the script once on the engine with the inputs of the folder (the case's, or again/) and answers
// the engine's result text.
std::string runScriptHere(graal_isolatethread_t* thread, int64_t engine, const std::string& script,
                          const fs::path& inputsDir, const CaseSettings& settings) {
  std::string inputs = inputsObject(inputsDir, settings);
  CallbackState state;
  char* result = nullptr;
  if (settings.call == "engine") {
    result = run_script_engine(thread, engine, script.c_str(), inputs.c_str());
  } else if (settings.call == "callback") {
    result = run_script_callback_engine(thread, engine, script.c_str(), inputs.c_str(), collectOutput, &state);
  } else {
    auto file = inputFile(inputsDir, settings.streamInput);
    if (!file) return "no input file for the streamed input " + settings.streamInput;
    state.input = std::fopen(file->c_str(), "rb");
    if (state.input == nullptr) return "streamed input could not be opened";
    if (settings.streamInputRepeat > 0) {
      const std::string text = readFile(*file);
      const std::size_t lineEnd = text.find('\n');
      state.head = text.substr(0, lineEnd == std::string::npos ? text.size() : lineEnd + 1);
      state.body = text.substr(state.head.size());
      state.end = settings.streamInputEnd;
      state.repeats = settings.streamInputRepeat;
      state.repeated = true;
    }
    std::string mediaType = mediaTypeOf(*file);
    result = run_script_input_output_callback_engine(thread, engine, script.c_str(), inputs.c_str(),
                                                     settings.streamInput.c_str(), mediaType.c_str(), nullptr,
                                                     readInput, collectOutput, &state);
    std::fclose(state.input);
  }
  std::string text = result == nullptr ? std::string("null result") : std::string(result);
  free_cstring(thread, result);
  return settings.call == "engine" ? text : withResult(text, state.output);
}

// runScriptHere on the calling thread, or with "attachedThread" on a new thread attached for the run.
std::string runScript(graal_isolate_t* isolate, graal_isolatethread_t* thread, int64_t engine, const std::string& script,
                      const fs::path& inputsDir, const CaseSettings& settings) {
  if (!settings.attachedThread) return runScriptHere(thread, engine, script, inputsDir, settings);
  std::string text;
  std::thread worker([&] {
    graal_isolatethread_t* own = nullptr;
    if (graal_attach_thread(isolate, &own) != 0) {
      text = "thread could not be attached";
      return;
    }
    text = runScriptHere(own, engine, script, inputsDir, settings);
    graal_detach_thread(own);
  });
  worker.join();
  return text;
}

// Runs the case on the calling thread and answers the engine's result text; with again/, the second
// run's text follows the first's after a NUL character.
std::string runCaseHere(const fs::path& given, const CaseSettings& settings) {
  const fs::path caseDir = settings.inCaseFolder ? fs::absolute(given) : given;
  if (settings.inCaseFolder) fs::current_path(caseDir);
  for (const auto& [name, value] : settings.systemProperties) setenv(name.c_str(), value.c_str(), 1);
  graal_isolate_t* isolate = nullptr;
  graal_isolatethread_t* thread = nullptr;
  if (graal_create_isolate(nullptr, &isolate, &thread) != 0) return "isolate could not be created";
  HostModules modules{caseDir / "modules", {}};
  int64_t engine = fs::is_directory(modules.root) ? create_engine_with_resolver(thread, resolveModule, &modules)
                                                  : create_engine(thread);
  if (engine == 0) return "engine could not be created";
  const std::string script = readFile(caseDir / "script.cvl");
  std::string text = runScript(isolate, thread, engine, script, caseDir, settings);
  if (fs::is_directory(caseDir / "again")) {
    text += '\0' + runScript(isolate, thread, engine, script, caseDir / "again", settings);
  }
  destroy_engine(thread, engine);
  graal_tear_down_isolate(thread);
  return text;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif
constexpr bool kResidentSetMeasured = !kUnderSanitizer;

// The cases' time limits are set for the plain and AddressSanitizer trees; ThreadSanitizer runs the
// engine several times slower than those.
#if defined(__SANITIZE_THREAD__)
constexpr long kTimeLimitFactor = 5;
#else
constexpr long kTimeLimitFactor = 1;
#endif

// The peak resident set of this process in MiB, from /proc/self/status.
long peakResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  }
  return 0;
}

// Runs the case on a thread with the stack the case asks for left to it. Under ThreadSanitizer the
// thread is made larger by what the sanitizer's static TLS takes; elsewhere that is a few KiB and
// the thread has the size asked for.
std::string runWithStack(const fs::path& caseDir, const CaseSettings& settings) {
  if (settings.threadStackKiB == 0) return runCaseHere(caseDir, settings);
  struct Job {
    const fs::path* caseDir;
    const CaseSettings* settings;
    std::string text;
  } job{&caseDir, &settings, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  size_t stackBytes = settings.threadStackKiB * 1024;
#if defined(__SANITIZE_THREAD__)
  stackBytes += corvane::testing::threadStackOverhead();
#endif
  pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t host;
  auto body = [](void* argument) -> void* {
    auto* job = static_cast<Job*>(argument);
    job->text = runCaseHere(*job->caseDir, *job->settings);
    return nullptr;
  };
  int failed = pthread_create(&host, &attributes, body, &job);
  pthread_attr_destroy(&attributes);
  if (failed != 0) return "host thread could not be started";
  pthread_join(host, nullptr);
  return job.text;
}

// Runs the case in this (child) process; a case over its memory bound answers why instead of the
// result.
std::string runInThisProcess(const fs::path& caseDir) {
  std::string problem;
  auto settings = readSettings(caseDir, problem);
  if (!settings) return problem;
  if (settings->addressSpaceMiB > 0) {
    const rlim_t bytes = static_cast<rlim_t>(settings->addressSpaceMiB) << 20;
    const rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return std::string("address space limit: ") + std::strerror(errno);
  }
  std::string text = runWithStack(caseDir, *settings);
  if (kResidentSetMeasured && settings->peakResidentMiB > 0 && peakResidentMiB() > settings->peakResidentMiB) {
    return "peak resident set " + std::to_string(peakResidentMiB()) + " MiB, over the case's " +
           std::to_string(settings->peakResidentMiB) + " MiB";
  }
  return text;
}

// The lines of the case's file `name` that the run's standard error holds (`present`) or does not
// hold, one per line.
std::string logLines(const fs::path& caseDir, const char* name, const std::string& log, bool present) {
  if (!fs::exists(caseDir / name)) return {};
  std::istringstream lines(readFile(caseDir / name));
  std::string found;
  for (std::string line; std::getline(lines, line);) {
    line = trimBlank(line);
    if (!line.empty() && (log.find(line) != std::string::npos) == present) found += (found.empty() ? "" : " | ") + line;
  }
  return found;
}

// The files of expected-dump/ that the reproduction folder below `dumps` lacks or holds otherwise.
std::string dumpDifferences(const fs::path& caseDir, const fs::path& dumps) {
  if (!fs::is_directory(caseDir / "expected-dump")) return {};
  std::vector<fs::path> folders;
  if (fs::is_directory(dumps / "cv-dump")) {
    for (const auto& entry : fs::directory_iterator(dumps / "cv-dump")) folders.push_back(entry.path());
  }
  if (folders.size() != 1) return std::to_string(folders.size()) + " reproduction folders";
  for (const auto& entry : fs::directory_iterator(caseDir / "expected-dump")) {
    const fs::path dumped = folders.front() / entry.path().filename();
    const std::string name = entry.path().filename().string();
    if (!fs::is_regular_file(dumped)) return name + " not dumped";
    std::string extension = entry.path().extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    if (std::string difference = compareOutputs(extension, readFile(entry.path()), readFile(dumped)); !difference.empty()) {
      return name + ": " + difference;
    }
  }
  return {};
}

CaseOutcome judge(const fs::path& caseDir, const std::string& resultText, const std::string& log,
                  const fs::path& dumps) {
  if (std::string missing = logLines(caseDir, "expected-log.txt", log, false); !missing.empty()) {
    return {false, "not logged: " + missing};
  }
  if (std::string logged = logLines(caseDir, "unexpected-log.txt", log, true); !logged.empty()) {
    return {false, "logged: " + logged};
  }
  if (std::string difference = dumpDifferences(caseDir, dumps); !difference.empty()) return {false, "dump: " + difference};
  auto expected = expectedFile(caseDir);
  if (!expected) return {false, "no expected file"};
  if (!isWellFormedUtf8(resultText)) return {false, "the answer is not well-formed UTF-8: " + firstLine(resultText)};
  auto result = parseJson(resultText);
  if (!result || result->kind != JsonNode::Kind::Object) return {false, "not a result object: " + resultText};
  const JsonNode* success = result->member("success");
  bool succeeded = success != nullptr && success->kind == JsonNode::Kind::True;
  std::string extension = expected->extension().string().substr(1);
  std::string expectedText = readFile(*expected);
  if (extension == "error") {
    if (succeeded) return {false, "succeeded, an error was expected"};
    const JsonNode* error = result->member("error");
    std::string message = error != nullptr ? error->text : "";
    std::string wanted = trimBlank(expectedText);
    const bool found = wanted.empty()     ? false
                       : wanted[0] == '^' ? message.compare(0, wanted.size() - 1, wanted, 1) == 0
                       : wanted[0] == '=' ? trimBlank(message) == trimBlank(std::string_view(wanted).substr(1))
                                          : message.find(wanted) != std::string::npos;
    if (!found) return {false, "error text differs: " + firstLine(message)};
    return {true, ""};
  }
  if (!succeeded) {
    const JsonNode* error = result->member("error");
    return {false, "failed: " + firstLine(error != nullptr ? error->text : resultText)};
  }
  const JsonNode* content = result->member("result");
  auto output = content != nullptr ? base64Decode(content->text) : std::nullopt;
  if (!output) return {false, "result is not Base64"};
  std::string difference = compareOutputs(extension, expectedText, *output);
  if (!difference.empty()) return {false, difference};
  return {true, ""};
}

// The outcome of a child that ended with the status, wrote the text and logged the log (and its
// reproduction files below `dumps`).
CaseOutcome outcomeOf(const fs::path& caseDir, int status, const std::string& text, const std::string& log,
                      const fs::path& dumps);

// Runs one case in a child process with a time limit. The child executes this program again
// (`--single`), so it starts clean instead of inheriting the state of the runner's threads.
CaseOutcome runCase(const fs::path& caseDir, std::chrono::seconds limit) {
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string caseArgument = caseDir.string();
  std::string limitArgument = std::to_string(limit.count());
  char* const arguments[] = {self.data(), const_cast<char*>("--single"), caseArgument.data(),
                             const_cast<char*>("--limit"), limitArgument.data(), nullptr};
  int channel[2];
  if (pipe2(channel, O_CLOEXEC) != 0) return {false, std::string("pipe: ") + std::strerror(errno)};
  // The child's standard error goes to a file of its own, read once the child has ended.
  char logName[] = "/tmp/corvane-case-log-XXXXXX";
  const int logFile = mkostemp(logName, O_CLOEXEC);
  if (logFile < 0) return {false, std::string("log file: ") + std::strerror(errno)};
  unlink(logName);
  char dumpName[] = "/tmp/corvane-case-dump-XXXXXX";
  const bool dumping = fs::is_directory(caseDir / "expected-dump");
  if (dumping && mkdtemp(dumpName) == nullptr) {
    close(logFile);
    return {false, std::string("dump folder: ") + std::strerror(errno)};
  }
  pid_t child = fork();
  if (child < 0) {
    close(logFile);
    if (dumping) rmdir(dumpName);
    return {false, std::string("fork: ") + std::strerror(errno)};
  }
  if (child == 0) {
    if (dumping) {
      setenv("com.ostrandel.cv.dump_files", "true", 1);
      setenv("com.ostrandel.cv.dump_folder", dumpName, 1);
    }
    dup2(logFile, STDERR_FILENO);
    dup2(channel[1], STDOUT_FILENO);
    close(channel[0]);
    close(channel[1]);
    execv(self.c_str(), arguments);
    _exit(127);
  }
  close(channel[1]);
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t count = read(channel[0], buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    text.append(buffer, static_cast<size_t>(count));
  }
  close(channel[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  std::string log;
  lseek(logFile, 0, SEEK_SET);
  for (ssize_t count; (count = read(logFile, buffer, sizeof buffer)) > 0;) log.append(buffer, static_cast<size_t>(count));
  close(logFile);
  CaseOutcome outcome = outcomeOf(caseDir, status, text, log, dumping ? fs::path(dumpName) : fs::path());
  if (dumping) {
    std::error_code ignored;
    fs::remove_all(dumpName, ignored);
  }
  // What a failed case logged (a sanitizer's report among it) is shown with it.
  if (!outcome.passed && !log.empty()) std::cerr << "== log of " << caseDir.filename().string() << ":\n" << log;
  return outcome;
}

CaseOutcome outcomeOf(const fs::path& caseDir, int status, const std::string& text, const std::string& log,
                      const fs::path& dumps) {
  if (WIFSIGNALED(status)) {
    int signal = WTERMSIG(status);
    return {false, signal == SIGALRM ? "timed out" : "died of signal " + std::to_string(signal)};
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return {false, "exited with status " + std::to_string(WEXITSTATUS(status))};
  }
  if (!fs::is_directory(caseDir / "again")) return judge(caseDir, text, log, dumps);
  const std::size_t end = text.find('\0');
  if (end == std::string::npos) return {false, "no second run: " + firstLine(text)};
  CaseOutcome first = judge(caseDir, text.substr(0, end), log, dumps);
  if (!first.passed) return first;
  CaseOutcome second = judge(caseDir / "again", text.substr(end + 1), log, dumps);
  if (!second.passed) second.reason = "again: " + second.reason;
  return second;
}

// Case names listed as expected to fail: one per line, the reason after the name; # starts a comment.
std::map<std::string, std::string> readExpectedFailures(const fs::path& path) {
  std::map<std::string, std::string> listed;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    line = trimBlank(line);
    if (line.empty() || line[0] == '#') continue;
    size_t space = line.find_first_of(" \t");
    std::string name = line.substr(0, space);
    listed[name] = space == std::string::npos ? "" : trimBlank(line.substr(space));
  }
  return listed;
}

std::vector<fs::path> caseFolders(const std::vector<fs::path>& roots) {
  std::vector<fs::path> cases;
  for (const auto& root : roots) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file() && entry.path().filename() == "script.cvl") cases.push_back(entry.path().parent_path());
    }
  }
  std::sort(cases.begin(), cases.end());
  return cases;
}

int usage() {
  std::cerr << "usage: corvane_case_runner [--expected-failures FILE] [--jobs N] [--filter TEXT] ROOT...\n"
               "  Runs every case folder (holding script.cvl) below the roots. A root that does not exist\n"
               "  is skipped; when none exists the run answers 77 (skipped).\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> roots;
  std::optional<fs::path> failuresFile;
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  std::string filter;
  if (argc == 5 && std::string(argv[1]) == "--single" && std::string(argv[3]) == "--limit") {
    alarm(static_cast<unsigned>(std::max(1, std::atoi(argv[4]))));
    std::string text = runInThisProcess(argv[2]);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    // A normal exit, so that the engine's exit hooks run (its buffer files' deletion among them).
    std::exit(0);
  }
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--expected-failures" && i + 1 < argc) {
      failuresFile = argv[++i];
    } else if (argument == "--jobs" && i + 1 < argc) {
      jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
    } else if (argument == "--filter" && i + 1 < argc) {
      filter = argv[++i];
    } else if (!argument.empty() && argument[0] == '-') {
      return usage();
    } else {
      roots.emplace_back(argument);
    }
  }
  std::vector<fs::path> present;
  for (const auto& root : roots) {
    if (fs::is_directory(root)) {
      present.push_back(root);
    } else {
      std::cout << "no case folder at " << root.string() << ": skipped\n";
    }
  }
  if (present.empty()) return roots.empty() ? usage() : kSkipped;

  std::vector<fs::path> cases = caseFolders(present);
  if (!filter.empty()) {
    std::erase_if(cases, [&](const fs::path& c) { return c.filename().string().find(filter) == std::string::npos; });
  }
  std::map<std::string, std::string> listed = failuresFile ? readExpectedFailures(*failuresFile)
                                                           : std::map<std::string, std::string>{};
  std::vector<CaseOutcome> outcomes(cases.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < std::min<size_t>(jobs, cases.size()); ++w) {
    workers.emplace_back([&] {
      for (size_t i = next++; i < cases.size(); i = next++) {
        std::string problem;
        auto settings = readSettings(cases[i], problem);
        if (!settings) {
          outcomes[i] = CaseOutcome{false, problem};
        } else if (settings->addressSpaceMiB > 0 && kUnderSanitizer) {
          outcomes[i] = CaseOutcome{true, "skipped: a sanitizer's shadow memory does not fit an address space limit"};
        } else {
          outcomes[i] = runCase(cases[i], std::chrono::seconds(settings->limitSeconds * kTimeLimitFactor));
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();

  size_t passed = 0;
  std::vector<std::string> regressions, nowPassing;
  std::set<std::string> seen;
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string name = cases[i].filename().string();
    seen.insert(name);
    bool isListed = listed.count(name) != 0;
    const CaseOutcome& outcome = outcomes[i];
    if (outcome.passed) {
      ++passed;
      std::cout << "PASS " << name << (outcome.reason.empty() ? "" : "  (" + outcome.reason + ")")
                << (isListed ? "  (listed as failing)" : "") << "\n";
      if (isListed) nowPassing.push_back(name);
    } else {
      std::cout << "FAIL " << name << ": " << outcome.reason << (isListed ? "  (listed)" : "") << "\n";
      if (!isListed) regressions.push_back(name);
    }
  }
  std::cout << passed << " of " << cases.size() << " cases pass\n";
  for (const auto& name : regressions) std::cout << "regression: " << name << " fails and is not listed\n";
  for (const auto& name : nowPassing) std::cout << "listed case passes, take it off the list: " << name << "\n";
  if (filter.empty()) {
    for (const auto& [name, reason] : listed) {
      if (!seen.count(name)) std::cout << "listed case does not exist: " << name << "\n";
    }
  }
  return regressions.empty() && nowPassing.empty() ? 0 : 1;
}

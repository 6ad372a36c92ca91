#include "interpreted/Dumper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/Logger.h"
#include "core/exception/ExecutionException.h"
#include "core/exception/IOException.h"
#include "core/functions/WriteFunctionValue.h"
#include "core/io/TrackingClosable.h"
#include "interpreted/ReaderValue.h"
#include "model/ServiceManager.h"
#include "model/service/LoggingService.h"
#include "model/service/SettingsService.h"
#include "parser/ast/AstNode.h"
#include "parser/exception/CorvException.h"

namespace corvane::interpreted {

namespace fs = std::filesystem;

namespace {

const core::Logger& dumperLogger() { return core::Logger::get("corvane.interpreted.Dumper"); }

std::atomic<std::chrono::system_clock::time_point (*)()> testClock{nullptr};

// A new folder of the run: created exclusively, owner-only. When no name can be made (the parent
// cannot be written) the plain name is answered and the first file fails there.
fs::path createRunFolder(const fs::path& parent) {
  std::error_code ignored;
  fs::create_directories(parent, ignored);
  const auto clock = testClock.load(std::memory_order_relaxed);
  const std::string stamp = Dumper::folderNameAt(clock ? clock() : std::chrono::system_clock::now());
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const fs::path folder = parent / (attempt == 0 ? stamp : stamp + "-" + std::to_string(attempt));
    if (::mkdir(folder.c_str(), 0700) == 0) return folder;
    if (errno != EEXIST) break;
  }
  return parent / stamp;
}

// A new file readable by its owner only, closed when it goes; fails with IOException.
class OwnerOnlyFile {
 public:
  explicit OwnerOnlyFile(const fs::path& file) : file_(file), fd_(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)) {
    if (fd_ < 0) fail();
  }
  ~OwnerOnlyFile() { ::close(fd_); }
  OwnerOnlyFile(const OwnerOnlyFile&) = delete;
  OwnerOnlyFile& operator=(const OwnerOnlyFile&) = delete;

  void write(std::string_view text) {
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t written = ::write(fd_, text.data() + done, text.size() - done);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) fail();
      done += static_cast<std::size_t>(written);
    }
  }

 private:
  [[noreturn]] void fail() const { throw core::IOException(file_.string() + " (" + std::strerror(errno) + ")"); }
  fs::path file_;
  int fd_;
};

void writeOwnerOnlyFile(const fs::path& file, std::string_view text) { OwnerOnlyFile(file).write(text); }

// The warnings of a file that could not be written: the text, and with dumper_fill_stacktrace
// the failure's stack trace.
void warnNotDumped(const std::string& warning, const std::exception_ptr& failure, model::EvaluationContext& ctx) {
  dumperLogger().warning(warning);
  if (ctx.serviceManager().settingsService()->dumperSettings().fillStackTrace())
    dumperLogger().warning("Corvane Dumper issue stacktrace: \n" + Dumper::stackTraceText(failure));
}

void appendFailure(std::string& text, const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    // The class's name for a text, not a class test.
    text += parser::simpleClassName(typeid(e)) + ": " + e.what() + "\n";
    // An exception's class: exceptions keep no kind tag, the cast is their test.
    if (const auto* execution = dynamic_cast<const core::ExecutionException*>(&e)) {
      const auto& frames = execution->nativeStackTrace();
      text += core::stackTraceText(frames.data(), static_cast<int>(frames.size()));
    } else if (const auto* internal =
                   dynamic_cast<const core::InternalExecutionException*>(&e)) {  // an exception's class
      const auto& frames = internal->nativeStackTrace();
      text += core::stackTraceText(frames.data(), static_cast<int>(frames.size()));
    }
    // An exception's class: exceptions keep no kind tag, the cast is their test.
    if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e); nested && nested->nested_ptr()) {
      text += "Caused by: ";
      appendFailure(text, nested->nested_ptr());
    }
  } catch (...) {
    text += "Unknown failure\n";
  }
}

}  // namespace

Dumper::Dumper(NamedValues values, std::exception_ptr failure, const parser::AstNode& astDocument,
               std::optional<std::string> scriptText, model::EvaluationContext& ctx)
    : values_(std::move(values)),
      failure_(std::move(failure)),
      astDocument_(&astDocument),
      scriptText_(std::move(scriptText)),
      ctx_(ctx) {}

fs::path Dumper::dumpFilesToReproduceError() {
  const fs::path parent = fs::path(ctx_.get().serviceManager().settingsService()->dumperSettings().workingDirectory(ctx_.get())) /
                          std::string(DUMP_FOLDER);
  const fs::path folder = createRunFolder(parent);
  usedNames_ = {"script.cvl", "exception.txt"};
  dumpScript(folder);
  dumpGlobalVars(folder);
  dumpException(folder);
  // Files written by readers and writers have the default permissions; the folder is private
  // already, its files are made so too.
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored))
    fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write, ignored);
  ctx_.get().serviceManager().loggingService()->logInfo("\nThe files to reproduce the Corvane error are in " +
                                                   fs::canonical(folder).string());
  return folder;
}

void Dumper::dumpScript(const fs::path& folder) {
  writeOwnerOnlyFile(folder / "script.cvl",
                     scriptText_ ? *scriptText_
                                 : std::string("Error generating the CV script from the astDocumentNode: ") +
                                       // The class's name for a text, not a class test.
                                       "the source text of " + parser::simpleClassName(typeid(*astDocument_)) +
                                       " is not known");
}

void Dumper::dumpGlobalVars(const fs::path& folder) {
  for (const auto& [name, value] : values_) {
    // The fallback of core::isa for a class outside the list: a reader's value keeps the kind Other, which
    // the writers' kind table, the name selector and the prefetch treat as not theirs.
    if (const auto* input = dynamic_cast<const ReaderValue*>(value.get())) {
      input->dumpValue(uniqueFile(folder, sanitizedName(name), input->dumpExtension()), &dumpUsingCorv, ctx_.get());
      continue;
    }
    const model::ValueRef dumped = value;
    dumpValue(
        uniqueFile(folder, sanitizedName(name), ".cvl"), [&](const fs::path& file) { dumpUsingCorv(file, dumped, ctx_.get()); },
        "Global Var", ctx_.get());
  }
}

void Dumper::dumpException(const fs::path& folder) { writeOwnerOnlyFile(folder / "exception.txt", stackTraceText(failure_)); }

fs::path Dumper::uniqueFile(const fs::path& folder, const std::string& stem, const std::string& extension) {
  std::string name = stem + extension;
  for (int n = 2; !usedNames_.insert(name).second; ++n) name = stem + "-" + std::to_string(n) + extension;
  return folder / name;
}

void Dumper::dumpUsingCorv(const fs::path& file, const model::ValueRef& value, model::EvaluationContext& ctx) {
  // The language's own writer (one space of indentation) replaces the rendering once installed.
  OwnerOnlyFile out(file);
  try {
    out.write(core::WriteFunctionValue::toCvString(*value, false, ctx));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    std::error_code ignored;
    fs::remove(file, ignored);
    warnNotDumped("The value " + file.filename().string() + " cannot be dumped.", std::current_exception(), ctx);
  }
}

void Dumper::dumpValue(const fs::path& file, const std::function<void(const fs::path&)>& write, std::string_view kind,
                       model::EvaluationContext& ctx) {
  try {
    write(file);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    std::error_code ignored;
    fs::remove(file, ignored);
    warnNotDumped("\nThe " + std::string(kind) + " " + file.filename().string() + " file cannot be dumped.",
                  std::current_exception(), ctx);
  }
}

void Dumper::setClockForTesting(std::chrono::system_clock::time_point (*clock)()) {
  testClock.store(clock, std::memory_order_relaxed);
}

std::string Dumper::folderNameAt(std::chrono::system_clock::time_point instant) {
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count() % 1000;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(instant);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d_%H.%M.%S", &local);
  std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(millis < 0 ? millis + 1000 : millis));
  return text;
}

std::string Dumper::sanitizedName(std::string_view name) {
  std::string safe;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.';
    safe += plain ? c : '_';
  }
  for (std::size_t at; (at = safe.find("..")) != std::string::npos;) safe.replace(at, 2, "__");
  if (safe.empty() || safe.front() == '.') safe.insert(safe.begin(), '_');
  return safe;
}

std::string Dumper::stackTraceText(const std::exception_ptr& failure) {
  std::string text;
  if (failure) appendFailure(text, failure);
  return text;
}

}  // namespace corvane::interpreted

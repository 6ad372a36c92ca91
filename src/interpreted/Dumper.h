#pragma once

// The reproduction files of a failed run (setting dump_files): under dump_folder/cv-dump, a new
// folder named by the instant (yyyy-MM-dd_HH.mm.ss.SSS, local time) holding the script, one file
// per input and host value, and the failure's stack trace; the folder's path is logged.
//
// The files hold inputs and host values in clear, so the folder is created exclusively for one
// run (a suffix "-1", "-2", ... when another run of the same millisecond has the name) and is
// readable by its owner only, as are its files; file names taken from inputs and values are
// reduced to letters, digits, "-", "_" and "." (never "..", never leading "."), and made unique
// within the folder.

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "interpreted/ExecutionContext.h"
#include "model/CapturedContext.h"

namespace corvane::parser {
class AstNode;
}

namespace corvane::interpreted {

class Dumper {
 public:
  static constexpr std::string_view DUMP_FOLDER = "cv-dump";

  // scriptText: the script as source text (none when it is not known: the file then says so).
  Dumper(NamedValues values, std::exception_ptr failure, const parser::AstNode& astDocument,
         std::optional<std::string> scriptText, model::EvaluationContext& ctx);

  // Writes one reproduction folder and answers it. A script or exception file that cannot be
  // written, or an input that cannot be read or copied, fails the dump; a value that cannot be
  // written only leaves a warning.
  std::filesystem::path dumpFilesToReproduceError();

  // Writes the value in the language's notation (one space of indentation) into a new file
  // readable by its owner only. Opening the file fails as it fails; a failure of the writing
  // removes the file and leaves the warning "The value <file> cannot be dumped." (and the stack
  // trace with dumper_fill_stacktrace).
  static void dumpUsingCorv(const std::filesystem::path& file, const model::ValueRef& value,
                            model::EvaluationContext& ctx);
  // Runs the write on the file; a failure removes the file and leaves the warning
  // "\nThe <kind> <file name> file cannot be dumped." (and the stack trace).
  static void dumpValue(const std::filesystem::path& file, const std::function<void(const std::filesystem::path&)>& write,
                        std::string_view kind, model::EvaluationContext& ctx);

  // The name of the folder of a dump made at that instant: yyyy-MM-dd_HH.mm.ss.SSS, local time.
  static std::string folderNameAt(std::chrono::system_clock::time_point instant);
  // The clock a dump's instant is read from: the system clock, or a test's (null gives it back).
  static void setClockForTesting(std::chrono::system_clock::time_point (*clock)());
  // The name part of a file named after an input or value (see above).
  static std::string sanitizedName(std::string_view name);
  // The text of "exception.txt": the failure's type and message, its engine stack when it was
  // captured, then its causes.
  static std::string stackTraceText(const std::exception_ptr& failure);

 private:
  void dumpScript(const std::filesystem::path& folder);
  void dumpGlobalVars(const std::filesystem::path& folder);
  void dumpException(const std::filesystem::path& folder);
  // A file name of the folder not used yet by this dump.
  std::filesystem::path uniqueFile(const std::filesystem::path& folder, const std::string& stem, const std::string& extension);

  NamedValues values_;
  std::exception_ptr failure_;
  const parser::AstNode* astDocument_;
  std::optional<std::string> scriptText_;
  model::CapturedContext ctx_;
  std::set<std::string> usedNames_;
};

}  // namespace corvane::interpreted

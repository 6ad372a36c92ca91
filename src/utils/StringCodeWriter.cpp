/*
 * Gathers all output in one string and tells from its last character whether a line has just
 * begun. Text sent through append gets the indentation first, while println with text bypasses it,
 * and each line end runs the waiting callbacks.
 */
#include "utils/StringCodeWriter.h"

#include <functional>

namespace corvane::utils {

StringCodeWriter& StringCodeWriter::append(std::string_view text) {
  // An empty buffer counts as no line start, so the very first line is not indented, whatever the
  // level.
  if (!buffer_.empty() && buffer_.back() == '\n') printIndent();
  buffer_.append(text);
  return *this;
}

StringCodeWriter& StringCodeWriter::printSpace(std::string_view text) {
  append(text);
  buffer_.push_back(' ');
  return *this;
}

StringCodeWriter& StringCodeWriter::printQuoted(std::string_view text) {
  append("\"");
  buffer_.append(text);
  buffer_.push_back('"');
  return *this;
}

StringCodeWriter& StringCodeWriter::println() {
  // A callback registering another one schedules it for the following line end.
  std::vector<NewLineCallback> pending;
  // Emptying the member first also keeps a registering callback from reallocating the vector being
  // walked.
  pending.swap(callbacks_);
  for (auto& callback : pending) callback(*this);
  if (!ignoreNewLine_) buffer_.push_back('\n');
  return *this;
}

StringCodeWriter& StringCodeWriter::println(std::string_view text) {
  buffer_.append(text);
  return println();
}

StringCodeWriter& StringCodeWriter::printIndent() {
  // Level 3 with unit 2 gives six spaces. A negative level writes nothing; cast to std::size_t it
  // would become a huge count.
  if (indent_ > 0 && unit_ > 0) buffer_.append(static_cast<std::size_t>(indent_) * static_cast<std::size_t>(unit_), ' ');
  return *this;
}

StringCodeWriter& StringCodeWriter::onNewLine(NewLineCallback callback) {
  callbacks_.push_back(std::move(callback));
  return *this;
}

std::size_t CodeGeneratorSettings::hashCode() const noexcept {
  std::size_t h = std::hash<std::int32_t>{}(infixOption);
  for (bool b : {addVersionDirective, newLineBeforeFunctions, orderDirectives, multiLineObjectTypes, printInjectedNodes}) {
    h = h * 31 + (b ? 1231 : 1237);
  }
  return h;
}

std::string CodeGeneratorSettings::toString() const {
  auto flag = [](bool b) { return b ? "true" : "false"; };
  std::string text = "CodeGeneratorSettings(" + std::to_string(infixOption);
  for (bool b : {addVersionDirective, newLineBeforeFunctions, orderDirectives, multiLineObjectTypes, printInjectedNodes}) {
    text += ',';
    text += flag(b);
  }
  return text + ")";
}

}  // namespace corvane::utils

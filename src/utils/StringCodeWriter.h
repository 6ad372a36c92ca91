#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::utils {

// The indenting writer every printer of script text writes through (source, static types, type
// metadata, the type graph). Indentation is written lazily, when text arrives at the start of a
// line (the buffer ends with a line feed); callbacks registered with onNewLine run once, just
// before the next line end; while line breaks are ignored, println writes no line feed but still
// runs the callbacks. Confined to one thread.
class StringCodeWriter final {
 public:
  using NewLineCallback = std::function<void(StringCodeWriter&)>;

  explicit StringCodeWriter(std::int32_t indentUnit = 2) : unit_(indentUnit) {}

  StringCodeWriter& append(std::string_view text);
  StringCodeWriter& print(std::string_view text) { return append(text); }
  StringCodeWriter& print(char c) { return append(std::string_view(&c, 1)); }
  StringCodeWriter& printSpace() { return append(" "); }
  StringCodeWriter& printSpace(std::string_view text);
  // The text between double quotes, unescaped.
  StringCodeWriter& printQuoted(std::string_view text);
  StringCodeWriter& println();
  // The text raw (never indented), then a line end.
  StringCodeWriter& println(std::string_view text);
  StringCodeWriter& printIndent();

  template <class Items, class Print>
  StringCodeWriter& printForeachWithSeparator(std::string_view separator, const Items& items, Print&& printItem) {
    bool first = true;
    for (const auto& item : items) {
      if (!first) append(separator);
      first = false;
      printItem(item);
    }
    return *this;
  }

  StringCodeWriter& indent() {
    ++indent_;
    return *this;
  }
  StringCodeWriter& dedent() {
    --indent_;
    return *this;
  }
  std::int32_t indentLevel() const noexcept { return indent_; }

  StringCodeWriter& onNewLine(NewLineCallback callback);
  bool hasNewLineListener() const noexcept { return !callbacks_.empty(); }

  StringCodeWriter& startIgnoringNewLines() {
    ignoreNewLine_ = true;
    return *this;
  }
  bool ignoreNewLine() const noexcept { return ignoreNewLine_; }
  void ignoreNewLine(bool ignore) noexcept { ignoreNewLine_ = ignore; }

  bool nonEmpty() const noexcept { return !buffer_.empty(); }
  const std::string& codeContent() const noexcept { return buffer_; }
  const std::string& toString() const noexcept { return buffer_; }

 private:
  std::string buffer_;
  std::int32_t unit_;
  std::int32_t indent_ = 0;
  std::vector<NewLineCallback> callbacks_;
  bool ignoreNewLine_ = false;
};

// The switches of the source printer; every caller builds the defaults.
struct CodeGeneratorSettings {
  std::int32_t infixOption = 2;
  bool addVersionDirective = false;
  bool newLineBeforeFunctions = true;
  bool orderDirectives = true;
  bool multiLineObjectTypes = false;
  bool printInjectedNodes = false;

  friend bool operator==(const CodeGeneratorSettings&, const CodeGeneratorSettings&) = default;
  std::size_t hashCode() const noexcept;
  // "CodeGeneratorSettings(2,false,true,true,false,false)" for the defaults.
  std::string toString() const;
};

// The values of CodeGeneratorSettings::infixOption.
struct InfixOptions {
  static constexpr std::int32_t kAlways = 1;
  static constexpr std::int32_t kOnlyIfInfix = 2;
  static constexpr std::int32_t kNever = 3;
};

}  // namespace corvane::utils

#pragma once

// The data-only reading of "application/cv": one literal value of the language read whole into
// memory by recursive descent, one character of look-ahead, no backtracking. Accepted: null,
// booleans, numbers, strings, objects (keys with namespaces and attributes), arrays, regexes,
// temporal literals between bars, `as Type {schema}` after a value, and do blocks that declare
// namespace prefixes (`do { ns p uri --- value }`). Nothing is compiled or run. Text after the
// value is not read. Nesting is bounded: deep input ends in a reader error.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "interpreted/module/reader/CorvLiteralTokenizer.h"
#include "model/structure/QualifiedName.h"
#include "model/values/Value.h"

namespace corvane::module {
class SourceProvider;
}

namespace corvane::interpreted {

class OnlyDataInMemoryCorvParser final {
 public:
  // At most this many objects, arrays, attribute lists, schemas and do blocks open at once.
  static constexpr std::int32_t kMaxNesting = 4094;

  // Reads the source in its own charset (UTF-8 unless it says otherwise).
  OnlyDataInMemoryCorvParser(std::string inputName, Ref<module::SourceProvider> source, model::EvaluationContext& ctx);

  model::ValueRef parse();

 private:
  // The prefixes declared by the do blocks open around the cursor.
  class NamespaceContext {
   public:
    void push() { scopes_.emplace_back(); }
    void pop() { scopes_.pop_back(); }
    void add(std::u16string prefix, std::u16string uri) { scopes_.back()[std::move(prefix)] = std::move(uri); }
    const std::u16string* resolve(const std::u16string& prefix) const;

   private:
    std::vector<std::map<std::u16string, std::u16string>> scopes_;
  };

  model::ValueRef retrieveNextValue();
  model::ValueRef retrieveObject();
  model::ValueRef readKey();
  model::QualifiedName readQName();
  model::ValueRef retrieveArray();
  model::ValueRef readNumber();
  model::ValueRef readString();
  // The body of a quoted string, both quotes consumed.
  std::u16string readQuoted();
  // `open`, entries separated by commas (none when `close` comes first), `close`, then blanks.
  template <class Entry>
  void entries(char16_t open, char16_t close, Entry&& entry);
  // ':' and the value after it.
  model::ValueRef memberValue();
  // Up to a blank, '#', ':' or the end of input.
  std::u16string readUnquotedString();
  // Up to a space, tab, line feed or the end of input; then blanks.
  std::u16string readUntilWS();
  model::ValueRef retrieveRegex();
  model::ValueRef retrieveTemporal();
  model::ValueRef retrieveDoBlock();
  // One `as Type {...}` suffix over the value: a string `as Binary` with a base decoded into its
  // bytes (and given the schema of a second suffix right after), any other value reporting the schema.
  model::ValueRef retrieveSchema(model::ValueRef value);
  void readDigits(std::string& text);
  // Counts one more level open, failing past the limit; the level ends with the returned guard.
  struct Level;
  Level enter();

  std::string inputName_;
  Ref<module::SourceProvider> source_;
  model::EvaluationContext& ctx_;
  CorvLiteralTokenizer in_;
  NamespaceContext namespaces_;
  std::int32_t nesting_ = 0;
};

}  // namespace corvane::interpreted

#pragma once

// Values printed as literals of the language: the text of the "application/cv" writer and of the
// values quoted in messages. One value is printed by the first kind its content is (Boolean,
// number, null, range, array, object, function, temporal, regex, namespace, binary, string, then
// any other as its String text), followed by its schema suffix. Arrays are pulled once through an
// iterator, so a collection limit stops the reading; objects are walked twice (the namespaces
// their keys need, then the members).

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "model/structure/QualifiedName.h"
#include "model/values/Content.h"
#include "model/values/Value.h"

namespace corvane::module {
class CharacterWriter;
class Writer;
}  // namespace corvane::module

namespace corvane::interpreted {

// Where printed text goes.
class CorvTextSink {
 public:
  virtual ~CorvTextSink() = default;
  virtual void write(std::u16string_view text) = 0;
  virtual void flush() {}
  // How many more UTF-16 units the sink wants: a bounded sink stops the printing itself once it
  // has enough; long strings are cut to this before they are escaped.
  virtual std::int32_t wanted() const { return std::numeric_limits<std::int32_t>::max(); }
};

// A sink over a character writer (the buffered output of a writer).
class CharacterWriterSink final : public CorvTextSink {
 public:
  explicit CharacterWriterSink(module::CharacterWriter& out) : out_(&out) {}
  void write(std::u16string_view text) override;
  void flush() override;

 private:
  module::CharacterWriter* out_;
};

class CorvValuePrinter {
 public:
  struct Layout {
    // Repeated once per level after each line break; empty: no line breaks at all.
    std::u16string indent = u"  ";
    bool ignoreSchema = false;
    // Negative: every element and member; else at most that many per array and per object.
    std::int32_t maxCollectionSize = -1;
    // The text of a value in a message: arrays and objects that could not be read again show as
    // "[...]" and "{...}", unread, and a value without a String text shows its plain text form.
    bool messageText = false;
  };

  // Nested values go through the owner's writeValue when one is given (a failure is then reported
  // at the innermost value), else straight to printValue.
  CorvValuePrinter(CorvTextSink& out, Layout layout, module::Writer* owner = nullptr)
      : out_(&out), layout_(std::move(layout)), owner_(owner) {}

  // The document's scope of namespaces, opened before any declaration.
  void startDocument();
  // A namespace of the document's header: the header is started on the first ("%cv 2.0"), each
  // declaration is a "ns" line; the separator "---" comes before the value.
  void defineNamespace(const std::u16string& prefix, const std::u16string& uri);
  void printValue(const model::ValueRef& value, model::EvaluationContext& ctx);

  const Layout& layout() const noexcept { return layout_; }

 private:
  void nested(const model::ValueRef& value, model::EvaluationContext& ctx);
  void write(std::u16string_view text) { out_->write(text); }
  void newline();
  void open(char16_t bracket);
  void close(char16_t bracket);
  void writeQuoteString(std::u16string_view text);
  void writeQuoteString(const model::CharSequence& text);

  void printArray(const model::ArraySeqRef& array, model::EvaluationContext& ctx);
  void printObject(const model::ObjectSeqRef& object, model::EvaluationContext& ctx);
  void printFunction(const model::Content& content);
  void printBinary(const model::Value& value, const model::Content& content, model::EvaluationContext& ctx);
  void writeSchema(const model::Value& value, const model::SchemaRef& schema, model::EvaluationContext& ctx);
  void writeSchemaProperties(const std::u16string& typeName, const std::vector<model::SchemaProperty>& properties,
                             model::EvaluationContext& ctx);
  // A key or attribute name with its prefix, then the key's attributes when it has any.
  void qualifiedName(const model::ValueRef& key, const model::ValueRef& attributes, model::EvaluationContext& ctx);
  void writeLocalName(const std::u16string& name);

  // Namespaces: a stack of scopes, each in declaration order.
  bool alreadyDefined(const model::Namespace& ns) const;
  std::vector<model::Namespace> collectUndeclared(const model::PairSeqRef& members, model::EvaluationContext& ctx) const;
  std::u16string prefixFor(const std::u16string& prefix, const std::u16string& uri) const;
  void writeNamespace(const std::u16string& prefix, const std::u16string& uri);
  void separateHeader();

  CorvTextSink* out_;
  Layout layout_;
  module::Writer* owner_;
  std::vector<std::vector<model::Namespace>> scopes_;
  std::int32_t depth_ = 0;
  std::int32_t nesting_ = 0;
  bool insideHeader_ = false;
};

}  // namespace corvane::interpreted

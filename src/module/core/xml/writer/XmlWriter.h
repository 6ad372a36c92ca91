#pragma once

// The XML writer: values as XML on a byte stream. Object members become elements, key
// attributes attributes, an array repeats its member's element once per item, "__text" members
// character data of their element, texts with the CDATA schema CDATA sections, binaries Base64
// text, null and empty values follow the null options. Objects and arrays are written while they
// are iterated, with a stack of open elements instead of recursion. Every element has a namespace
// scope of its own; a namespace is declared where it is first needed, the script's declared ones
// on the root element as writeDeclaredNamespaces selects.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/CapturedContext.h"
#include "model/structure/QualifiedName.h"
#include "model/values/Content.h"
#include "model/values/Value.h"
#include "module/core/xml/writer/XmlStreamWriter.h"
#include "module/core/xml/writer/core/CoreXmlStreamWriter.h"
#include "module/core/xml/writer/XmlWriterSettings.h"
#include "module/writer/ScalarText.h"
#include "module/writer/TargetProvider.h"
#include "module/writer/Writer.h"

namespace corvane::module {

class TextArraySeq;

class XmlWriter final : public Writer {
 public:
  XmlWriter(Ref<core::OutputStream> out, Ref<XmlWriterSettings> settings, model::EvaluationContext& ctx);
  static Ref<XmlWriter> apply(const Ref<TargetProvider>& target, Ref<XmlWriterSettings> settings,
                              model::EvaluationContext& ctx) {
    return makeRef<XmlWriter>(target->asOutputStream(ctx), std::move(settings), ctx);
  }
  ~XmlWriter() override;

  void close() override;
  Settings& settings() override { return *settings_; }
  const DataFormat* dataFormat() override;
  // Kept for the root element when writeDeclaredNamespaces is set.
  void defineNamespace(const parser::LocationCapable& location, const std::string& prefix,
                       const std::string& uri) override;
  // Ends the elements still open (a document without a root element fails) and flushes.
  void doEndDocument(const parser::LocationCapable& location) override;
  void doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) override;
  void flush() override;
  std::string getName() override { return "Xml"; }
  WriterResult result() override { return out_; }
  // The declaration, when writeDeclaration is on.
  void startDocument(const parser::LocationCapable& location) override;
  bool supportsStreaming() override { return true; }

  // The deepest element nesting written.
  static constexpr std::size_t kMaxDepth = 4094;

 private:
  struct Frame;
  CoreXmlStreamWriter& writer() { return core_ ? *core_ : makeWriter(); }
  CoreXmlStreamWriter& makeWriter();
  // content: the value's, when the caller has evaluated it already.
  void visit(const model::ValueRef& value, model::EvaluationContext& ctx, const model::Content* content = nullptr);
  void writeMember(const model::KeyValuePair& member, model::EvaluationContext& ctx);
  // A member whose key is a plain name and whose value a plain string, number or Boolean
  // (ScalarText), written in one call to the core; false when the member is not such a one.
  bool writeTextMember(const model::Value& key, const model::Value& value, model::EvaluationContext& ctx);
  // A member whose key is a plain name and whose value a plain object holding its members in place
  // (not empty): its element started and its members' frame pushed; false when it is not such a one.
  bool openObjectMember(const model::Value& key, const model::Value& value);
  // A member under a plain name whose value is a plain object of plain text members only (a
  // record of scalars): its whole element written by one core call, no frame pushed; false,
  // nothing written, for any other (or a name the core has not written yet).
  bool writeTextsMember(const model::Value& key, const model::Value& value, model::EvaluationContext& ctx);
  // A number's text as ScalarText makes it, in room (its end for an integer), or empty where it
  // is no plain text of digits.
  static constexpr std::size_t kNumberRoom = 48;
  std::string_view numberText(const model::Number& number, char (&room)[kNumberRoom], model::EvaluationContext& ctx);
  // The name of a key that is written as a plain element here (a model key without attributes or a
  // namespace of its own, no text key, inside the root), else null.
  const model::QualifiedName* plainElementName(const model::Value& key);
  void writeKeyValuePair(const model::ValueRef& key, const model::ValueRef& value, const model::Content& content,
                         model::EvaluationContext& ctx);
  // A streamed record's array of short plain strings, written from its text (no element made)
  // with the bytes its elements would be written with.
  void writeTextItems(const model::ValueRef& key, const TextArraySeq& items, model::EvaluationContext& ctx);
  void writeTextItem(const model::ValueRef& key, std::u16string_view units, model::EvaluationContext& ctx);
  // The key's start tag in a namespace scope of its own, one level deeper (the depth checked):
  // whether a tag was written (a text key writes none).
  bool openElement(const model::ValueRef& key, model::EvaluationContext& ctx);
  void doWriteKeyValuePair(const model::ValueRef& key, const model::ValueRef& value, model::EvaluationContext& ctx,
                           const model::Content* content = nullptr);
  bool writeKey(const model::ValueRef& key, bool empty, model::EvaluationContext& ctx);
  void writeEmptyElement(const model::ValueRef& key, model::EvaluationContext& ctx);
  void writeKeyAttributes(const model::ValueRef& key, model::EvaluationContext& ctx);
  void writeAttribute(const model::QualifiedName& name, const model::ValueRef& value, model::EvaluationContext& ctx);
  void writeString(const model::CharSequence& text, model::EvaluationContext& ctx);
  void writeCharacters(std::u16string_view text, model::EvaluationContext& ctx);
  void writeBinary(const model::Content& content, model::EvaluationContext& ctx);
  void writeDtd(const model::Value& value, model::EvaluationContext& ctx);
  void pushFrame(Frame frame);
  // Drops the finished members' frame on top, ending its element.
  void popMembers();
  void endElement(bool started);

  // Namespace scopes.
  void pushNamespaceContext();
  void popNamespaceContext();
  LocalNamespaceContext& currentNSContext() { return namespaces_[namespaceIndex_ - 1]; }
  // The name's namespace (or the default one of the options), null for none.
  const model::Namespace* getNamespace(const model::QualifiedName& name);
  const std::u16string* getPrefix(const std::u16string& uri) const;
  std::u16string resolvePrefix(const model::Namespace& ns) const;
  const std::u16string& getCurrentDefaultNamespace() const;
  void writeNamespace(const std::u16string& uri, const std::u16string& prefix, model::EvaluationContext& ctx);
  void writeRootNamespaceDeclarations(model::EvaluationContext& ctx);
  const std::optional<model::Namespace>& maybeDefaultNamespace();

  bool ignoreNullValue(const model::Content& content) const { return content.isAbsent() && options_.skipNullElements; }
  // The options the walk asks per item, read when the output is made.
  enum class InvalidChars : std::uint8_t { Refused, Ignored, Base64 };
  struct Options {
    bool skipNullElements = false;
    bool skipNullAttributes = false;
    bool writeNilOnNull = false;
    InvalidChars invalidChars = InvalidChars::Refused;
    // No option changes how a plain string under a plain name is written.
    bool plainTexts = false;
  } options_;

  Ref<core::OutputStream> out_;
  Ref<XmlWriterSettings> settings_;
  model::CapturedContext ctx_;
  ScalarText scalarText_;
  std::optional<bool> stripTrailingZeroes_;
  std::unique_ptr<CoreXmlStreamWriter> core_;
  bool root_ = true;
  std::vector<Frame> frames_;
  std::size_t depth_ = 0;
  std::vector<LocalNamespaceContext> namespaces_;
  std::size_t namespaceIndex_ = 0;
  std::size_t defaultsDeclared_ = 0;  // open scopes whose default namespace is not empty
  std::vector<std::pair<std::u16string, std::u16string>> rootNamespaces_;
  bool defaultNamespaceRead_ = false;
  std::optional<model::Namespace> defaultNamespace_;
  std::optional<bool> declareXmlNamespace_;
};

}  // namespace corvane::module

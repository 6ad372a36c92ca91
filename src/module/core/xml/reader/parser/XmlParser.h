#pragma once

// One XML document parsed by libxml2 (push mode, SAX2), configured from the reader options: the
// events go to a handler as the bytes are fed. Safe by default: DTD processing and external
// entities are off, each off switch needs an option that needs "Root"; expansions of declared
// general entities are counted against maxEntityCount and never unbounded (no huge mode);
// attribute values are held to maxAttributeSize; default attributes of the DTD are never added.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "module/core/xml/reader/XmlDTDInfo.h"
#include "module/reader/TimeLimitPoll.h"
#include "parser/location/Location.h"
#include "platform/charset/Charset.h"

namespace corvane::core {
class InputStream;
}

namespace corvane::module {

class XmlReaderSettings;
class XmlParsingException;

// A name as the parser reports it: UTF-8, NUL-terminated, and interned by the parser, so that
// equal names of one document have equal addresses for as long as the parser lives. Prefix and
// URI are null when the name has none.
struct XmlName {
  const char* local = nullptr;
  const char* prefix = nullptr;
  const char* uri = nullptr;
};

struct XmlAttributeEvent {
  XmlName name;
  std::string_view value;  // UTF-8, valid during the callback
};

// A start tag: the element's name, its attributes in document order (namespace declarations
// apart, never a default of the DTD) and the namespaces it declares (a null prefix for the
// default namespace).
struct XmlStartTag {
  XmlName name;
  std::span<const XmlAttributeEvent> attributes;
  std::span<const XmlName> namespaces;  // prefix and uri
};

// The URI bound to a prefix where the reader stands (the empty prefix: the default namespace).
class XmlNamespaces {
 public:
  virtual ~XmlNamespaces() = default;
  virtual std::optional<std::string_view> namespaceUri(std::string_view prefix) const = 0;
};

// What a parse reports. A failure thrown from a callback stops the parse and leaves it from
// the feed that caused it.
class XmlEventHandler {
 public:
  virtual ~XmlEventHandler() = default;
  virtual void startElement(const XmlStartTag& tag) = 0;
  virtual void endElement() = 0;
  // A piece of character data or of a CDATA section (UTF-8); a text may come in many pieces.
  virtual void text(std::string_view utf8, bool cdata) = 0;
  virtual void docType(XmlDTDInfo info) = 0;
  virtual void endDocument() = 0;
};

class XmlParser final : public XmlNamespaces {
 public:
  // Decodes the input in the charset (UTF-8 is parsed as it is, any other set is turned into
  // UTF-8 first; the declaration's encoding is not looked at).
  XmlParser(const XmlReaderSettings& settings, const platform::Charset& charset, XmlEventHandler& handler);
  ~XmlParser() override;
  XmlParser(const XmlParser&) = delete;
  XmlParser& operator=(const XmlParser&) = delete;

  // Parses the next bytes of the input; finish after the last. A parse failure is thrown as an
  // XmlParsingException, a failure of the handler as itself; after either the parser is done.
  void feed(std::span<const std::uint8_t> bytes);
  // The first bytes of a document that continues one another reader began (UTF-8, however few:
  // the byte-order mark is not looked for).
  void feedOpening(std::span<const std::uint8_t> bytes);
  // What offset() adds to the parser's own count (the bytes another reader took before it).
  void setOffsetShift(std::int64_t shift) noexcept { offsetShift_ = shift; }
  // The run's time limit: counted per byte fed and per callback, which fails the parse once it
  // is spent (as a failure of the handler).
  void limitTimeBy(const TimeLimitPoll& limit) { timeLimit_ = limit; }
  void finish();
  // The whole stream, in reads of the tuning's chunk size.
  void parse(core::InputStream& input);
  bool finished() const noexcept { return finished_; }
  // The bytes a read asks for: 4 KB tuned for memory, else 64 KB.
  std::size_t chunkSize() const noexcept { return chunkSize_; }
  static std::size_t chunkSizeFor(const XmlReaderSettings& settings);

  // The place the parser has reached: the event being reported, during a callback.
  std::int32_t line() const;
  std::int32_t column() const;
  std::int64_t offset() const;
  parser::LocationRef location() const;
  // The URI bound to a prefix at the element being reported (the empty prefix: the default
  // namespace), or none.
  std::optional<std::string_view> namespaceUri(std::string_view prefix) const override;

  struct Session;

 private:
  void feedUtf8(const std::uint8_t* bytes, std::size_t size, bool last, bool open = false);
  [[noreturn]] void failed();

  std::unique_ptr<Session> session_;
  std::unique_ptr<platform::TextDecoder> decoder_;  // null for UTF-8
  std::u16string pendingUnits_;                      // a high surrogate waiting for its pair
  std::vector<std::uint8_t> pendingStart_;           // the first bytes, until four are there
  std::size_t chunkSize_;
  std::int64_t offsetShift_ = 0;
  bool finished_ = false;
  TimeLimitPoll timeLimit_;
};

}  // namespace corvane::module

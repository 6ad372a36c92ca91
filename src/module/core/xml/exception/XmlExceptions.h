#pragma once

#include <cstdint>
#include <string>

#include "core/exception/ReaderException.h"

namespace corvane::module {

// The place of an XML parser event: its line and column (both from 1) and its offset in the
// input.
class XmlLocation final : public parser::Location {
 public:
  XmlLocation(std::int32_t line, std::int32_t column, std::int64_t index) : line_(line), column_(column), index_(index) {}
  static Ref<const XmlLocation> make(std::int32_t line, std::int32_t column, std::int64_t index) {
    return makeRef<const XmlLocation>(line, column, index);
  }

  std::int32_t line() const noexcept { return line_; }
  std::int32_t column() const noexcept { return column_; }
  std::int64_t index() const noexcept { return index_; }
  // "[row,col]: [" + line + "," + column + "]".
  std::string locationString() const override;

 private:
  std::int32_t line_;
  std::int32_t column_;
  std::int64_t index_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<parser::LocationKind::Xml> kindStamp_{this};
};

// Malformed or incomplete XML input, or an XML input read past its end. The message is the
// parser's own (or one of the readers' fixed texts); the place is a field, not part of the text.
class XmlParsingException : public core::ReaderException {
 public:
  XmlParsingException(std::string message, parser::LocationRef location)
      : core::ReaderException(std::move(location)), message_(std::move(message)) {}
  std::string message() const override { return message_; }

 private:
  std::string message_;
};

// An XML input nested deeper than the readers take (module/reader/NestingLimit.h), at the start
// tag past the limit. A streamed read names the input with it, as with memory that ran out: both
// are limits of the engine, not faults of the document.
class XmlNestingException final : public XmlParsingException {
 public:
  using XmlParsingException::XmlParsingException;
};

// A namespace id of the writer option writeDeclaredNamespaces that names no namespace the script
// declared. The id is kept as the option spelled it.
class XmlInvalidPrefixIdException final : public core::LocatedExecutionException {
 public:
  explicit XmlInvalidPrefixIdException(std::string id);
  // "Unable to find declared namespace with id `" + id + "`, required by the Xml writer property
  // `writeDeclaredNamespaces`."
  std::string message() const override;
  const std::string& id() const noexcept { return id_; }

 private:
  std::string id_;
};

}  // namespace corvane::module

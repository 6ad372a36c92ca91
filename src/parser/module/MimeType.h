#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parser/exception/LocatableException.h"

namespace corvane::parser {

// The failure of MimeType::fromSimpleString: the text has no subtype. Its location is always the
// unknown location, so its full message is the message alone.
class InvalidMimeTypeExpression : public LocatableException {
 public:
  explicit InvalidMimeTypeExpression(std::string mediaType) : mediaType_(std::move(mediaType)) {}
  const std::string& mediaType() const noexcept { return mediaType_; }
  LocationRef location() const override;
  std::string message() const override { return "Unable to find a sub type in `" + mediaType_ + "`."; }

 private:
  std::string mediaType_;
};

// A media type: main type, subtype and parameters. Parameters keep the order in which their names
// were first added; equality ignores that order.
class MimeType {
 public:
  using Parameters = std::vector<std::pair<std::string, std::string>>;

  static constexpr std::string_view WILDCARD_TYPE = "*";
  static constexpr std::string_view CHARSET = "charset";
  static constexpr std::string_view ANY_MIME_TYPE = "*/*";
  static constexpr std::string_view HOST_MIME_TYPE = "application/host";
  static constexpr std::string_view INTERNAL_MIME_TYPE = "internal/internal";
  static const MimeType& ANY();
  static const MimeType& APPLICATION_HOST();
  static const MimeType& APPLICATION_JSON();
  static const MimeType& APPLICATION_XML();
  static const MimeType& OCTET_STREAM();
  static const MimeType& MULTIPART_FORM_DATA();

  // No field is validated. A name given twice keeps its first place and its last value.
  MimeType(std::string mainType, std::string subtype, const Parameters& parameters = {});

  // Parses "type/subtype" with optional parameters after the first ';'. Main type and subtype are
  // trimmed and lower-cased. Throws InvalidMimeTypeExpression without a '/' or with a ';' first.
  static MimeType fromSimpleString(std::string_view text);
  // Parses a parameter list (the text from its first ';' on): name=value pieces, empty values kept,
  // quoted values with backslash escapes; a piece without "=" is skipped.
  static Parameters parseProperties(std::string_view text);

  const std::string& mainType() const noexcept { return mainType_; }
  const std::string& subtype() const noexcept { return subtype_; }
  const Parameters& parameters() const noexcept { return parameters_; }
  std::optional<std::string> parameter(std::string_view name) const;
  std::optional<std::string> getCharset() const { return parameter(CHARSET); }

  std::string toStringWithoutParameters() const;
  std::string toString() const;
  // The printed form of one parameter value: quoted when it holds anything but token characters.
  static std::string quote(std::string_view value);

  // Whether this type, read as a pattern, covers the other; parameters take no part.
  bool includes(const std::optional<MimeType>& other) const;
  bool includes(const MimeType& other) const;
  bool isWildcardMainType() const noexcept { return mainType_ == WILDCARD_TYPE; }
  bool isWildcardSubtype() const noexcept;

  friend bool operator==(const MimeType& a, const MimeType& b);
  std::size_t hash() const noexcept;

 private:
  std::string mainType_;
  std::string subtype_;
  Parameters parameters_;
};

}  // namespace corvane::parser

template <>
struct std::hash<corvane::parser::MimeType> {
  std::size_t operator()(const corvane::parser::MimeType& m) const noexcept { return m.hash(); }
};

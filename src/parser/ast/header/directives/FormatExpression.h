#pragma once

#include <string>
#include <tuple>
#include <utility>

#include "parser/ErrorAstNode.h"
#include "parser/ast/NodeImpl.h"

namespace corvane::parser {

// The data format of an input or output directive. Always a leaf. Which kind was written is told
// by the directive field that holds it (a ContentType in `mime`, a DataFormatId in `dataFormat`).
class FormatExpression : public AstNode {
 protected:
  FormatExpression() = default;
  FormatExpression(const FormatExpression&) = default;
};

// A format given as a media type, as written ("application/json").
class ContentType : public NodeImpl<ContentType, FormatExpression> {
 public:
  explicit ContentType(std::string mime) : mime_(std::move(mime)) {}
  const std::string& mime() const noexcept { return mime_; }
  static constexpr auto fields() { return std::tuple{field("mime", &ContentType::mime_)}; }

 private:
  std::string mime_;
};

// A format given as a data-format id, as written ("json").
class DataFormatId : public NodeImpl<DataFormatId, FormatExpression> {
 public:
  explicit DataFormatId(std::string id) : id_(std::move(id)) {}
  const std::string& id() const noexcept { return id_; }
  static constexpr auto fields() { return std::tuple{field("id", &DataFormatId::id_)}; }

 private:
  std::string id_;
};

// The placeholder of a missing output format: the media type "invalid/mime" with a diagnostic.
class MissingFormatDefinition final : public ContentType, public ErrorAstNode {
 public:
  explicit MissingFormatDefinition(std::string errorMessage)
      : ContentType("invalid/mime"), errorMessage_(std::move(errorMessage)) { setKind(detail::kAstKindOf<MissingFormatDefinition>); }
  const std::string& errorMessage() const noexcept { return errorMessage_; }
  std::string_view literalValue() const override { return errorMessage_; }
  MessageRef message() const override;

 protected:
  Shell cloneShell(core::Arena& arena) const override {
    return {arena.make<MissingFormatDefinition>(errorMessage_), true};
  }

 private:
  std::string errorMessage_;
};

// The placeholder of a missing data-format id after "with": the id "invalid" with a diagnostic.
class MissingDataFormatDefinition final : public DataFormatId, public ErrorAstNode {
 public:
  explicit MissingDataFormatDefinition(std::string errorMessage)
      : DataFormatId("invalid"), errorMessage_(std::move(errorMessage)) { setKind(detail::kAstKindOf<MissingDataFormatDefinition>); }
  const std::string& errorMessage() const noexcept { return errorMessage_; }
  std::string_view literalValue() const override { return errorMessage_; }
  MessageRef message() const override;

 protected:
  Shell cloneShell(core::Arena& arena) const override {
    return {arena.make<MissingDataFormatDefinition>(errorMessage_), true};
  }

 private:
  std::string errorMessage_;
};

}  // namespace corvane::parser

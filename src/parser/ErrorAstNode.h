#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "parser/Message.h"
#include "parser/ast/NodeImpl.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::parser {

// A placeholder that error recovery puts where a required piece is missing or invalid, so that a
// damaged script still yields a whole tree. Each one stands for one parsing diagnostic; message()
// builds a new DefaultMessage on every call.
class ErrorAstNode : public virtual LiteralValueAstNode {
 public:
  virtual MessageRef message() const = 0;
};

// Stand-alone placeholders holding the diagnostic text; equal only to their own class.
template <class Derived>
class MessageErrorNode : public NodeImpl<Derived>, public ErrorAstNode {
 public:
  explicit MessageErrorNode(std::string errorMessage) : errorMessage_(std::move(errorMessage)) {}

  const std::string& errorMessage() const noexcept { return errorMessage_; }
  std::string_view literalValue() const override { return errorMessage_; }
  MessageRef message() const override {
    return DefaultMessage::make(std::string(Derived::kKind), errorMessage_, ParsingPhaseCategory::instance());
  }

  static constexpr auto fields() { return std::tuple{field("errorMessage", &MessageErrorNode::errorMessage_)}; }

 private:
  std::string errorMessage_;
};

class MissingExpressionErrorAstNode final : public MessageErrorNode<MissingExpressionErrorAstNode> {
 public:
  using MessageErrorNode::MessageErrorNode;
  static constexpr std::string_view kKind = MessageKind::MISSING_EXPRESSION_MESSAGE_KIND;
};

class MissingFunctionDefinitionErrorAstNode final : public MessageErrorNode<MissingFunctionDefinitionErrorAstNode> {
 public:
  using MessageErrorNode::MessageErrorNode;
  static constexpr std::string_view kKind = MessageKind::MISSING_FUNCTION_DEFINITION_MESSAGE_KIND;
};

class MissingSelectorExpressionErrorAstNode final : public MessageErrorNode<MissingSelectorExpressionErrorAstNode> {
 public:
  using MessageErrorNode::MessageErrorNode;
  static constexpr std::string_view kKind = MessageKind::MISSING_SELECTOR_EXPRESSION_MESSAGE_KIND;
};

// A missing token; the token takes part in equality but never in the text.
class MissingTokenErrorAstNode final : public MessageErrorNode<MissingTokenErrorAstNode> {
 public:
  MissingTokenErrorAstNode(std::string errorMessage, std::string token)
      : MessageErrorNode(std::move(errorMessage)), token_(std::move(token)) {}
  const std::string& token() const noexcept { return token_; }
  static constexpr std::string_view kKind = MessageKind::MISSING_TOKEN_MESSAGE_KIND;
  static constexpr auto fields() {
    return std::tuple{std::get<0>(MessageErrorNode::fields()), field("token", &MissingTokenErrorAstNode::token_)};
  }

 private:
  std::string token_;
};

// Name placeholders: NameIdentifiers (they compare, hash and print as names) with a diagnostic.
class MissingNameIdentifierError final : public NameIdentifier, public ErrorAstNode {
 public:
  explicit MissingNameIdentifierError(std::string errorMessage)
      : NameIdentifier(INSERTED_FAKE_VARIABLE_NAME), errorMessage_(std::move(errorMessage)) { setKind(detail::kAstKindOf<MissingNameIdentifierError>); }
  const std::string& errorMessage() const noexcept { return errorMessage_; }
  std::string_view literalValue() const override { return errorMessage_; }
  MessageRef message() const override;

 protected:
  Shell cloneShell(core::Arena& arena) const override {
    return {arena.make<MissingNameIdentifierError>(errorMessage_), true};
  }

 private:
  std::string errorMessage_;
};

// A qualified name whose last segment is missing: prefix::inserted_Corv_Fake_Variable_______.
class InvalidNameIdentifierError final : public NameIdentifier, public ErrorAstNode {
 public:
  InvalidNameIdentifierError(std::string errorMessage, std::vector<std::string> prefix);
  const std::string& errorMessage() const noexcept { return errorMessage_; }
  const std::vector<std::string>& prefix() const noexcept { return prefix_; }
  std::string_view literalValue() const override { return errorMessage_; }
  MessageRef message() const override;

 protected:
  Shell cloneShell(core::Arena& arena) const override {
    return {arena.make<InvalidNameIdentifierError>(errorMessage_, prefix_), true};
  }

 private:
  std::string errorMessage_;
  std::vector<std::string> prefix_;
};

namespace detail {
std::string invalidNameReason(const std::string& name, std::string_view ruleKind);
// A new parsing-phase diagnostic of a placeholder.
MessageRef parsingMessage(std::string_view kind, std::string text);
}  // namespace detail

// Base of the two invalid-name placeholders: the name as read and the reason it is refused
// (a reserved word, or the naming rule, which names `ruleKind` rules), written when asked for:
// alternatives that fail leave many of these behind.
template <class Derived>
class InvalidNameErrorBase : public NameIdentifier, public ErrorAstNode {
 public:
  std::string reason() const { return detail::invalidNameReason(text_, ruleKind_); }
  std::string_view literalValue() const override { return text_; }

 protected:
  // `ruleKind` is a text that lives as long as the program.
  InvalidNameErrorBase(std::string name, std::string_view ruleKind)
      : NameIdentifier(name), text_(std::move(name)), ruleKind_(ruleKind) { this->setKind(detail::kAstKindOf<Derived>); }
  Shell cloneShell(core::Arena& arena) const override { return {arena.make<Derived>(text_), true}; }

  std::string text_;
  std::string_view ruleKind_;
};

// A declared name that is not a valid name.
class InvalidVariableNameIdentifierError final : public InvalidNameErrorBase<InvalidVariableNameIdentifierError> {
 public:
  explicit InvalidVariableNameIdentifierError(std::string name) : InvalidNameErrorBase(std::move(name), "") {}
  MessageRef message() const override;
};

// A field name that is not a valid name.
class InvalidFieldNameIdentifierError final : public InvalidNameErrorBase<InvalidFieldNameIdentifierError> {
 public:
  explicit InvalidFieldNameIdentifierError(std::string name) : InvalidNameErrorBase(std::move(name), "field ") {}
  MessageRef message() const override;
};

}  // namespace corvane::parser

#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/Casting.h"
#include "core/Ref.h"
#include "parser/messages/DiagnosticKind.h"

namespace corvane::parser {

class CorvLocation;
class TypeMessage;

// The compilation phase a diagnostic belongs to; three singletons compared by identity.
class MessageCategory {
 public:
  MessageCategory(const MessageCategory&) = delete;
  MessageCategory& operator=(const MessageCategory&) = delete;
  virtual ~MessageCategory() = default;
  virtual std::string_view name() const = 0;

 protected:
  MessageCategory() = default;
};

// Faults found while parsing.
class ParsingPhaseCategory final : public MessageCategory {
 public:
  static const ParsingPhaseCategory& instance();
  std::string_view name() const override { return "ParsingPhaseCategory"; }

 private:
  ParsingPhaseCategory() = default;
};

// Faults found by the checks on the parsed tree.
class CanonicalPhaseCategory final : public MessageCategory {
 public:
  static const CanonicalPhaseCategory& instance();
  std::string_view name() const override { return "CanonicalPhaseCategory"; }

 private:
  CanonicalPhaseCategory() = default;
};

// Faults found while typing.
class TypePhaseCategory final : public MessageCategory {
 public:
  static const TypePhaseCategory& instance();
  std::string_view name() const override { return "TypePhaseCategory"; }

 private:
  TypePhaseCategory() = default;
};

// A compiler diagnostic. Record diagnostics compare and hash by their fields (the catalogue in
// parser/messages/ generates them); the generic DefaultMessage compares by identity. Held as
// MessageRef; a diagnostic may still grow (a trace entry) after it was reported. A record
// diagnostic's class is told by its kind (core::isa<TypeMismatch>), a type diagnostic's by
// asTypeMessage.
class Message : public core::TaggedRefCounted {
 public:
  static constexpr int DEFAULT_CODE_LENGTH = 40;

  // The catalogue entry of a record diagnostic; Other for the rest.
  DiagnosticKind diagnosticKind() const noexcept { return static_cast<DiagnosticKind>(classTag()); }
  // The diagnostic as a type diagnostic (a TypeMessage, which takes hints and a trace), or null.
  virtual const TypeMessage* asTypeMessage() const noexcept { return nullptr; }
  virtual TypeMessage* asTypeMessage() noexcept { return nullptr; }

  // The English text, built on each call.
  virtual std::string message() const = 0;
  virtual std::string kind() const = 0;
  virtual const MessageCategory& category() const = 0;
  virtual bool equals(const Message& other) const { return this == &other; }
  // Agrees with equals.
  virtual std::size_t hashCode() const { return std::hash<const void*>()(this); }
  // Records: the class name and the fields' renderings, "Name(a,b)".
  virtual std::string toString() const { return kind(); }

  // The text, "\n", the location's excerpt, "\nLocation:\n" and the resource with line and column.
  static std::string toMessageString(const CorvLocation& location, const Message& message);
};

using MessageRef = Ref<Message>;

// The member a record diagnostic declares to stamp its kind:
//   [[no_unique_address]] DiagnosticKindStamp<kDiagnosticKind> kindStamp_{this};
template <DiagnosticKind K>
using DiagnosticKindStamp = core::TaggedRefCounted::Stamp<K>;

// Marks the lint warnings that a tool could offer to fix; the engine asks them nothing more.
class QuickFixAwareMessage : public Message {};

// The generic diagnostic: kind, text and category as given.
class DefaultMessage final : public Message {
 public:
  static Ref<DefaultMessage> make(std::string kind, std::string message, const MessageCategory& category) {
    return Ref<DefaultMessage>(new DefaultMessage(std::move(kind), std::move(message), category));
  }

  std::string message() const override { return message_; }
  std::string kind() const override { return kind_; }
  const MessageCategory& category() const override { return *category_; }

 private:
  DefaultMessage(std::string kind, std::string message, const MessageCategory& category)
      : kind_(std::move(kind)), message_(std::move(message)), category_(&category) {}
  std::string kind_;
  std::string message_;
  const MessageCategory* category_;
};

// The kind names of generic diagnostics.
struct MessageKind {
  static constexpr std::string_view ERROR_DIRECTIVE_MESSAGE_KIND = "ErrorDirective";
  static constexpr std::string_view INVALID_FIELD_NAME_IDENTIFIER_MESSAGE_KIND = "InvalidFieldNameIdentifier";
  static constexpr std::string_view INVALID_INPUT_DIRECTIVE_IN_MODULE_MESSAGE_KIND = "InvalidInputDirectiveInModule";
  static constexpr std::string_view INVALID_NAME_IDENTIFIER_MESSAGE_KIND = "InvalidNameIdentifier";
  static constexpr std::string_view INVALID_OUTPUT_DIRECTIVE_IN_MODULE_MESSAGE_KIND = "InvalidOutputDirectiveInModule";
  static constexpr std::string_view INVALID_OVERLOADED_FUNCTION_TYPE_MESSAGE_KIND = "InvalidOverloadedFunctionType";
  static constexpr std::string_view INVALID_REGEX_MESSAGE_KIND = "InvalidRegex";
  static constexpr std::string_view INVALID_TYPE_DECLARATION_MESSAGE_KIND = "InvalidTypeDeclaration";
  static constexpr std::string_view INVALID_URI_MESSAGE_KIND = "InvalidUri";
  static constexpr std::string_view INVALID_VARIABLE_NAME_IDENTIFIER_MESSAGE_KIND = "InvalidVariableNameIdentifier";
  static constexpr std::string_view MISSING_DATA_FORMAT_DEFINITION_MESSAGE_KIND = "MissingDataFormatDefinition";
  static constexpr std::string_view MISSING_EXPRESSION_MESSAGE_KIND = "MissingExpression";
  static constexpr std::string_view MISSING_FORMAT_DEFINITION_MESSAGE_KIND = "MissingFormatDefinition";
  static constexpr std::string_view MISSING_FUNCTION_DEFINITION_MESSAGE_KIND = "MissingFunctionDefinition";
  static constexpr std::string_view MISSING_FUNCTION_PARAMETER_MESSAGE_KIND = "MissingFunctionParameter";
  static constexpr std::string_view MISSING_KEY_SELECTOR_MESSAGE_KIND = "MissingKeySelector";
  static constexpr std::string_view MISSING_NAME_IDENTIFIER_MESSAGE_KIND = "MissingNameIdentifier";
  static constexpr std::string_view MISSING_SCHEMA_MESSAGE_KIND = "MissingSchema";
  static constexpr std::string_view MISSING_SELECTOR_EXPRESSION_MESSAGE_KIND = "MissingSelectorExpression";
  static constexpr std::string_view MISSING_TOKEN_MESSAGE_KIND = "MissingToken";
  static constexpr std::string_view MISSING_VERSION_MAJOR_MESSAGE_KIND = "MissingVersionMajor";
  static constexpr std::string_view MISSING_VERSION_MINOR_MESSAGE_KIND = "MissingVersionMinor";
  static constexpr std::string_view UNEXPECTED_EXCEPTION_MESSAGE_KIND = "UnexpectedException";
};

}  // namespace corvane::parser

namespace corvane::core {

// A record diagnostic (a class with a kDiagnosticKind) is listed by its kind.
template <class T>
  requires(std::is_base_of_v<parser::Message, T> && requires { T::kDiagnosticKind; })
struct KindOf<T> : KindRange<parser::Message, parser::DiagnosticKind, T::kDiagnosticKind, T::kDiagnosticKind> {};

// A type diagnostic answers asTypeMessage.
template <>
struct CastTraits<parser::TypeMessage> {
  static bool classof(const parser::Message* message) { return message->asTypeMessage() != nullptr; }
  static parser::TypeMessage* doCast(parser::Message* message) { return message->asTypeMessage(); }
};

}  // namespace corvane::core

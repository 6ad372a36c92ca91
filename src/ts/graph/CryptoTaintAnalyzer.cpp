/*
 * Tracks insecure algorithm names that reach cryptographic parameters, by means of metadata on
 * types. An annotated parameter's type gets a sink mark; analyze compares an argument with such a
 * parameter and yields an error, a warning or the mark itself. Errors and warnings are the taint
 * that CorvTypeResolver::resolveReturnType collects from a node's inputs and passes on, while sink
 * marks move only between function parameters.
 */
#include "ts/graph/CryptoTaintAnalyzer.h"

#include "core/Utf.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNode.h"
#include "parser/phase/ParsingContext.h"
#include "platform/text/CaseMapping.h"
#include "ts/graph/TypeNode.h"

namespace corvane::ts {

namespace {

// Locale-free: a locale's case rules (a Turkish dotless i) never let a forbidden name pass.
std::u16string folded(const std::string& text) {
  // Both sides of a comparison go through here, so "MD5" and "Md5" both become "md5".
  return platform::toLowerCase(core::toUtf16(text), platform::CaseRules::Root);
}

std::string cryptoLocationText(const parser::CorvLocationRef& location) { return location ? location->toString() : "null"; }

}  // namespace

bool CryptoSinkMetadataValue::equals(const MetadataValue& other) const {
  const auto* sink = other.as<CryptoSinkMetadataValue>();
  return sink && *sink->location() == *location();
}
std::string CryptoSinkMetadataValue::recordText() const { return "CryptoSinkMetadataValue(" + cryptoLocationText(location()) + ")"; }

bool CryptoTaintErrorMetadataValue::equals(const MetadataValue& other) const {
  const auto* error = other.as<CryptoTaintErrorMetadataValue>();
  // The location takes part in equality, so the same algorithm reported for two places stays two
  // separate entries.
  return error && error->algorithm_ == algorithm_ && *error->location() == *location();
}
std::string CryptoTaintErrorMetadataValue::recordText() const {
  return "CryptoTaintErrorMetadataValue(" + algorithm_ + "," + cryptoLocationText(location()) + ")";
}

bool CryptoTaintWarningMetadataValue::equals(const MetadataValue& other) const {
  const auto* warning = other.as<CryptoTaintWarningMetadataValue>();
  return warning && *warning->argumentLocation_ == *argumentLocation_ && *warning->location() == *location();
}
std::string CryptoTaintWarningMetadataValue::recordText() const {
  return "CryptoTaintWarningMetadataValue(" + cryptoLocationText(argumentLocation_) + "," + cryptoLocationText(location()) + ")";
}

// Marks the given type in place and returns the same pointer, so the caller must pass a type it
// may change. The mark holds the function's location, not the parameter's.
CorvType* CryptoTaintAnalyzer::generateCryptoSinkMetadataFromAstNode(const parser::AstNode& parameter, CorvType* type,
                                                                     const parser::CorvLocationRef& functionLocation,
                                                                     TypeArena& arena) {
  if (parameter.isAnnotatedWith<parser::CryptographicSinkAnnotation>()) {
    type->withMetadata(Metadata{CryptoSinkMetadataValue::kName, arena.make<CryptoSinkMetadataValue>(functionLocation)});
  }
  return type;
}

// Gives no value when the analysis is off, no algorithm is listed or the parameter is no sink.
// Otherwise a value is returned, and its name tells the caller which of the three outcomes it is.
std::optional<Metadata> CryptoTaintAnalyzer::analyze(const CorvType& parameterType, const CorvType& argumentType,
                                                     const parser::ParsingContext& context, TypeArena& arena) {
  if (!context.shouldRunCryptoTaintAnalysis() || context.getCryptoInsecureAlgorithms().empty()) return std::nullopt;
  auto sink = parameterType.getMetadata(CryptoSinkMetadataValue::kName);
  if (!sink) return std::nullopt;
  if (const auto* text = argumentType.as<StringType>()) {
    if (text->value()) {
      const std::u16string value = folded(*text->value());
      for (const auto& name : context.getCryptoInsecureAlgorithms()) {
        // With "md5" listed and the argument "MD5", both fold to "md5" and match; the error keeps
        // "MD5" as it was written.
        if (folded(name) == value) {
          return Metadata{CryptoTaintErrorMetadataValue::kName,
                          arena.make<CryptoTaintErrorMetadataValue>(*text->value(), parameterType.location())};
        }
      }
    } else {
      // A string whose text is unknown might hold a listed name, so it earns a warning instead of
      // an error.
      return Metadata{CryptoTaintWarningMetadataValue::kName,
                      arena.make<CryptoTaintWarningMetadataValue>(argumentType.location(), parameterType.location())};
    }
  } else if (argumentType.is<AnyType>()) {
    // Any can turn out to be a string too, so it is treated like an unknown text.
    return Metadata{CryptoTaintWarningMetadataValue::kName,
                    arena.make<CryptoTaintWarningMetadataValue>(argumentType.location(), parameterType.location())};
  }
  // Reached by a known text that is not listed and by types other than String and Any: the
  // parameter's own mark is handed back.
  return sink;
}

std::vector<Metadata> CryptoTaintAnalyzer::getAllCryptoTaintMetadata(const CorvType& type) {
  if (type.surelyWithoutMetadata()) return {};
  // Errors come before warnings in the list. Sink marks are left out, so they do not spread
  // through the graph as taint.
  std::vector<Metadata> entries = type.getAllMetadata(CryptoTaintErrorMetadataValue::kName);
  for (auto& warning : type.getAllMetadata(CryptoTaintWarningMetadataValue::kName)) entries.push_back(std::move(warning));
  return entries;
}

// Entries follow the order of the edges, and one that arrives on two edges is listed twice;
// resolveReturnType drops the repeats.
std::vector<Metadata> CryptoTaintAnalyzer::getAllIncomingTaintMetadata(const TypeNode& node) {
  std::vector<Metadata> entries;
  for (const Edge* edge : node.incomingEdges()) {
    if (!edge->incomingTypeDefined() || edge->incomingType()->surelyWithoutMetadata()) continue;
    for (auto& entry : getAllCryptoTaintMetadata(*edge->incomingType())) entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<FunctionTypeParameter> CryptoTaintAnalyzer::transferCryptoSinkMetadata(
    const std::vector<FunctionTypeParameter>& parameters, const Types& types, TypeArena& arena) {
  std::vector<FunctionTypeParameter> result = parameters;
  // Parameters and types are paired by position up to the shorter list: with three parameters and
  // two types, the third keeps its type as it was.
  for (std::size_t i = 0; i < parameters.size() && i < types.size(); ++i) {
    auto sink = types[i]->getMetadata(CryptoSinkMetadataValue::kName);
    if (!sink) continue;
    CorvType* marked = parameters[i].wtype->cloneType(arena);
    if (marked == parameters[i].wtype) continue;  // a type parameter keeps its identity, unmarked
    // The parameter's existing metadata is carried over before the sink mark is added. This must
    // follow the identity test above, or the shared type itself would be written to.
    parameters[i].wtype->copyMetadataTo(*marked);
    marked->withMetadata(*sink);
    result[i].wtype = marked;
  }
  return result;
}

void CryptoTaintAnalyzer::transferCryptoTaintMetadata(const CorvType& source, CorvType& target) {
  // Only errors are copied, onto the target in place; warnings stay with the source.
  for (auto& entry : source.getAllMetadata(CryptoTaintErrorMetadataValue::kName)) target.withMetadata(entry);
}

}  // namespace corvane::ts

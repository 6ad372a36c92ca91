#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ts/Metadata.h"
#include "ts/Types.h"

namespace corvane::parser {
class AstNode;
class ParsingContext;
}  // namespace corvane::parser

namespace corvane::ts {

class TypeNode;

// The marks the cryptographic taint analysis keeps in the metadata of types.
class CryptoSinkMetadataValue final : public MetadataValue {
 public:
  static constexpr const char* kName = "CryptographicSink";
  static constexpr MetadataValueKind kKind = MetadataValueKind::CryptoSink;
  explicit CryptoSinkMetadataValue(parser::CorvLocationRef location) : MetadataValue(kKind, std::move(location)) {}
  bool equals(const MetadataValue& other) const override;
  std::string recordText() const override;
};

class CryptoTaintErrorMetadataValue final : public MetadataValue {
 public:
  static constexpr const char* kName = "CryptographicTaintedErrorNode";
  static constexpr MetadataValueKind kKind = MetadataValueKind::CryptoTaintError;
  CryptoTaintErrorMetadataValue(std::string algorithm, parser::CorvLocationRef location)
      : MetadataValue(kKind, std::move(location)), algorithm_(std::move(algorithm)) {}
  const std::string& algorithm() const noexcept { return algorithm_; }
  bool equals(const MetadataValue& other) const override;
  std::string recordText() const override;

 private:
  std::string algorithm_;
};

class CryptoTaintWarningMetadataValue final : public MetadataValue {
 public:
  static constexpr const char* kName = "CryptographicTaintedWarningNode";
  static constexpr MetadataValueKind kKind = MetadataValueKind::CryptoTaintWarning;
  CryptoTaintWarningMetadataValue(parser::CorvLocationRef argumentLocation, parser::CorvLocationRef location)
      : MetadataValue(kKind, std::move(location)), argumentLocation_(std::move(argumentLocation)) {}
  const parser::CorvLocationRef& argumentLocation() const noexcept { return argumentLocation_; }
  bool equals(const MetadataValue& other) const override;
  std::string recordText() const override;

 private:
  parser::CorvLocationRef argumentLocation_;
};

// Sinks on declared parameter types, the check of an argument against a sink parameter, and the
// taint that travels into a node's result. Stateless.
class CryptoTaintAnalyzer {
 public:
  // Marks the parameter's declared type (the builder's own) when the parameter is a sink.
  static CorvType* generateCryptoSinkMetadataFromAstNode(const parser::AstNode& parameter, CorvType* type,
                                                         const parser::CorvLocationRef& functionLocation,
                                                         TypeArena& arena);
  // The entry the argument's type receives against a sink parameter (the caller marks its own copy):
  // an error for a forbidden literal (names compared by locale-free lower case), a warning for an
  // unknown String or Any, else the parameter's sink.
  static std::optional<Metadata> analyze(const CorvType& parameterType, const CorvType& argumentType,
                                         const parser::ParsingContext& context, TypeArena& arena);
  // The error and warning entries of the types on the node's incoming edges, edge by edge.
  static std::vector<Metadata> getAllIncomingTaintMetadata(const TypeNode& node);
  // The type's error entries, then its warning entries.
  static std::vector<Metadata> getAllCryptoTaintMetadata(const CorvType& type);
  static std::vector<FunctionTypeParameter> transferCryptoSinkMetadata(const std::vector<FunctionTypeParameter>& parameters,
                                                                       const Types& types, TypeArena& arena);
  static void transferCryptoTaintMetadata(const CorvType& source, CorvType& target);
};

}  // namespace corvane::ts

#pragma once

// Turns a record tree into a syntax tree: the decoding context of one run (interning of names,
// identifiers and annotations) and the entry points of the
// decoders. Decoding recurses once per nesting level, up to kMaxDecodingDepth.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Arena.h"
#include "interpreted/binary/LazyPositions.h"
#include "interpreted/binary/SerializableAstNode.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/location/CorvLocation.h"
#include "parser/location/ResourceIdentifier.h"

namespace corvane::parser {
class AstNode;
class AstNodeAnnotation;
class DocumentNode;
class ModuleNode;
class NameIdentifier;
}  // namespace corvane::parser

namespace corvane::grammar {
class BinaryOpIdentifier;
class UnaryOpIdentifier;
}

namespace corvane::interpreted {

// The state of one decoding run, used by one thread; nodes are made in the given arena.
class LazyPositionResolverSerializerContext final {
 public:
  static constexpr int kMaxDecodingDepth = 1000;

  LazyPositionResolverSerializerContext(core::Arena& arena, Ref<LazyPositionFactory> positionFactory,
                                        parser::ResourceIdentifier resourceName);

  // The first equal text of the run.
  const std::string& canonicalName(std::string_view text);
  // One identifier per name and loader of the run (identifiers share their text); the use (a name
  // node's or a payload's) only guides the lookup.
  enum class Naming { Node, Payload };
  const parser::ResourceIdentifier& identifier(std::string_view name, std::optional<std::string_view> loader,
                                               Naming naming = Naming::Node);
  // The annotation registered under the key, made by `create` on the key's first use.
  parser::AstNodeAnnotation* canonicalAstAnnotation(const std::string& key,
                                                    const std::function<parser::AstNodeAnnotation*()>& create);
  // Lets the tables go; what was handed out stays valid.
  void close();
  // The last segments of the annotations' names, the imports' aliases and the modules of the
  // references' marks decoded so far, each once.
  void noteAnnotationName(std::string_view written);
  void noteAlias(std::string_view alias);
  void noteModule(const parser::ResourceIdentifier& module);
  parser::PreCompiledTypeAnnotation::Names takeNames() { return std::move(noted_); }

  core::Arena& arena() const noexcept { return *arena_; }
  core::ObjectBlocks& objectBlocks() noexcept { return blocks_; }
  const parser::ResourceIdentifier& resourceName() const noexcept { return resourceName_; }
  const Ref<LazyPositionFactory>& positionFactory() const noexcept { return positionFactory_; }
  // The location that the nodes of the run borrow (held by the arena), their spans their own.
  const parser::CorvLocation& wholeSource() const noexcept { return *wholeSource_; }

  // Counts one nesting level for the guard's life; past the limit decoding fails.
  class DepthGuard {
   public:
    explicit DepthGuard(LazyPositionResolverSerializerContext& context);
    ~DepthGuard() { --context_.depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

   private:
    LazyPositionResolverSerializerContext& context_;
  };

 private:
  core::Arena* arena_;
  // The references' locations outlive the run in shared blocks.
  core::ObjectBlocks blocks_;
  Ref<LazyPositionFactory> positionFactory_;
  parser::ResourceIdentifier resourceName_;
  parser::CorvLocationRef wholeSource_;
  // Names, hashed a word at a time and looked up by view.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept;
  };
  std::unordered_set<std::string, TextHash, std::equal_to<>> names_;
  // Without a loader (nearly all) by the name, which the key views in its identifier; else by
  // '\1' loader '\0' name.
  std::unordered_map<std::string_view, parser::ResourceIdentifier, TextHash> plainIdentifiers_;
  const parser::ResourceIdentifier* lastPlain_[2] = {};  // in plainIdentifiers_, by Naming
  std::unordered_map<std::string, parser::ResourceIdentifier, TextHash, std::equal_to<>> identifiers_;
  std::string identifierKey_;
  std::unordered_map<std::string, parser::AstNodeAnnotation*> astNodeAnnotations_;
  parser::PreCompiledTypeAnnotation::Names noted_;
  int depth_ = 0;
};

using SerializerContext = LazyPositionResolverSerializerContext;

// The dispatcher: the decoder of the record's kind code ("Can't deserialize node of kind: " for
// a code without one).
parser::AstNode* deserializeAstNode(const SerializableAstNode& record, SerializerContext& context);
// The roots, decoded whatever kind code they carry.
parser::ModuleNode* deserializeModuleNode(const SerializableAstNode& record, SerializerContext& context);
parser::DocumentNode* deserializeDocumentNode(const SerializableAstNode& record, SerializerContext& context);
// Payloads.
parser::AstNodeAnnotation* deserializeAstNodeAnnotation(const SerializableAstNode& record, SerializerContext& context);
// An operator code: a unary identifier (3001 to 3006) or a binary one (4001 to 4026).
struct DecodedOpId {
  const grammar::BinaryOpIdentifier* binary = nullptr;
  const grammar::UnaryOpIdentifier* unary = nullptr;
};
DecodedOpId deserializeOpId(const SerializableAstNode& record);
// The location of a record location: UnknownLocation for (-1, -1), else lazy positions (a node
// stores the span alone).
parser::CorvLocationRef deserializeLocation(SerializableAstNodeLocation location, SerializerContext& context);

}  // namespace corvane::interpreted

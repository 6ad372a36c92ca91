#pragma once

// The loader phases of pre-compiled scripts and modules: the bytes of a binary resource read back
// into the tree that parsing and checking would have built. Any failure becomes a result without
// value whose fresh collector holds one CorvBinaryDeserializationError; nothing falls back to source.

#include <string>

#include "parser/location/ResourceIdentifier.h"
#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"
#include "sdk/CorvResource.h"

namespace corvane::interpreted {

// A module to load: its name and its binary form.
struct BinaryModuleInput {
  parser::ResourceIdentifier moduleName;
  Ref<const sdk::BinaryCorvResource> resource;
};

// The decoded tree (a ModuleNode, marked PreCompiledTypeAnnotation, or a script's DocumentNode)
// over the source resource, without parser input.
class BinaryCompilationModuleResult final : public parser::ParsingResult {
 public:
  using ParsingResult::ParsingResult;
};

class BinaryCompilationMappingResult final : public parser::ParsingResult {
 public:
  using ParsingResult::ParsingResult;
};

class BinaryCompilationModuleLoaderPhase final
    : public parser::CompilationPhase<BinaryModuleInput, BinaryCompilationModuleResult> {
 public:
  parser::PhaseResult<BinaryCompilationModuleResult> doCall(const BinaryModuleInput& input,
                                                           parser::ParsingContext& context) const override;
  std::string kindName() const override { return "BinaryCompilationModuleLoaderPhase"; }
};

// Scripts: the identifier is the parsing context's.
class BinaryCompilationMappingLoaderPhase final
    : public parser::CompilationPhase<Ref<const sdk::BinaryCorvResource>, BinaryCompilationMappingResult> {
 public:
  parser::PhaseResult<BinaryCompilationMappingResult> doCall(const Ref<const sdk::BinaryCorvResource>& input,
                                                            parser::ParsingContext& context) const override;
  std::string kindName() const override { return "BinaryCompilationMappingLoaderPhase"; }
};

}  // namespace corvane::interpreted

#include "interpreted/binary/BinaryLoaderPhases.h"

#include <new>

#include "interpreted/binary/AstNodeDecoding.h"
#include "interpreted/binary/BinaryErrors.h"
#include "interpreted/binary/SerializableAstNode.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/location/CorvLocation.h"
#include "parser/location/Position.h"

namespace corvane::interpreted {
namespace {

// The nodes of a module take about 1.75 bytes for each byte of its binary (cv::Core: 565 KB for
// 324 KB): the arena expects that, with some to spare.
constexpr std::size_t kNodeBytesPerByte = 2;

template <class Result, class Decode>
parser::PhaseResult<Result> load(const parser::ResourceIdentifier& identifier, const sdk::BinaryCorvResource& resource,
                                 parser::ParsingContext& context, Decode&& decode) {
  auto arena = std::make_shared<core::Arena>();
  SerializerContext decoding(*arena, LazyPositionFactory::make(resource.sourceCorvResource()), identifier);
  try {
    // The resource holds its bytes for the whole decoding.
    BinaryInput input(resource.bytes());
    SerializableAstTree tree = SerializableAstNodeSerializer::deserialize(input, SerializableAstNodeSerializer::Texts::InPlace);
    // Where the records' room was taken up front (a huge page) past them for the nodes too, the
    // nodes fill it and the arena keeps it; otherwise the arena takes a room of its own.
    const std::size_t nodeBytes = kNodeBytesPerByte * resource.bytes().size();
    if (tree.room().taken() >= tree.roomUsed() + nodeBytes) {
      const std::size_t used = tree.roomUsed();
      arena->adopt(tree.takeRoom(), used);
    } else {
      arena->expect(nodeBytes);
    }
    parser::AstNode* root = decode(tree.root(), decoding, *arena);
    decoding.close();
    parser::ParsingContentInput contentInput{resource.sourceCorvResource(), identifier, nullptr};
    return parser::PhaseResult<Result>::success(Result(std::move(contentInput), root, std::move(arena)),
                                                context.sharedMessageCollector());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    std::exception_ptr failure = std::current_exception();
    decoding.close();
    auto messages = std::make_shared<parser::MessageCollector>();
    // Located at the start of the module it names: the module manager reports it as a warning
    // when the module's source is loaded instead.
    const Ref<const parser::NoSourcePosition> start = parser::NoSourcePosition::make(0, 1, 1);
    messages->error(CorvBinaryDeserializationError::make(identifier, binaryFailureText(failure)),
                    parser::NoSourceLocation::make(start, start, parser::ResourceIdentifier(identifier.name())));
    return parser::PhaseResult<Result>::panic(failure, std::move(messages));
  }
}

}  // namespace

parser::PhaseResult<BinaryCompilationModuleResult> BinaryCompilationModuleLoaderPhase::doCall(
    const BinaryModuleInput& input, parser::ParsingContext& context) const {
  return load<BinaryCompilationModuleResult>(
      input.moduleName, *input.resource, context,
      [](const SerializableAstNode& root, SerializerContext& decoding, core::Arena& arena) -> parser::AstNode* {
        parser::ModuleNode* module = deserializeModuleNode(root, decoding);
        module->annotate(arena.make<parser::PreCompiledTypeAnnotation>(decoding.takeNames()), arena);
        return module;
      });
}

parser::PhaseResult<BinaryCompilationMappingResult> BinaryCompilationMappingLoaderPhase::doCall(
    const Ref<const sdk::BinaryCorvResource>& input, parser::ParsingContext& context) const {
  return load<BinaryCompilationMappingResult>(
      context.nameIdentifier(), *input, context,
      [](const SerializableAstNode& root, SerializerContext& decoding, core::Arena&) -> parser::AstNode* {
        return deserializeDocumentNode(root, decoding);
      });
}

}  // namespace corvane::interpreted

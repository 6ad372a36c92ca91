/*
 * Finds a module's binary through the injected resolver, decodes it with the loader phase and
 * hands the outcome on as a plain parsing result. setResourceResolver has to come before
 * canResolveModule and loadModule, since both dereference resolver_. Apart from that path, the
 * free functions answer a module's imports from the engine's embedded list, without decoding the
 * tree.
 */
#include "interpreted/binary/CorvBinaryResourceModuleLoader.h"

#include <cstdint>
#include <span>
#include <string_view>

#include "core/EngineResources.h"
#include "core/env/ServiceProvider.h"
#include "interpreted/binary/BinaryLoaderPhases.h"
#include "sdk/NameIdentifierHelper.h"

namespace corvane::interpreted {

bool CorvBinaryResourceModuleLoader::canResolveModule(const parser::ResourceIdentifier& id,
                                                      const parser::ParsingServiceManager&) const {
  // Asking for the binary form itself: a binary without its source is not loadable, so it is not
  // resolvable either.
  return resolver_->resolveBinary(id).has_value();
}

std::optional<parser::PhaseResult<parser::ParsingResult>> CorvBinaryResourceModuleLoader::loadModule(
    const parser::ResourceIdentifier& id, parser::ParsingContext& context) const {
  context.notificationManager().startResolvingResource(id, *resolver_);
  std::optional<Ref<const sdk::BinaryCorvResource>> resource = resolver_->resolveBinary(id);
  // Sent for a miss too, with a null resource, so the start above gets its end before the early
  // return.
  context.notificationManager().endResolvingResource(
      id, *resolver_, resource ? Ref<const sdk::CorvResource>(*resource) : Ref<const sdk::CorvResource>());
  if (!resource) return std::nullopt;
  return parseBinaryModule(id, *resource, context);
}

parser::PhaseResult<parser::ParsingResult> CorvBinaryResourceModuleLoader::parseBinaryModule(
    const parser::ResourceIdentifier& id, const Ref<const sdk::BinaryCorvResource>& resource,
    parser::ParsingContext& context) const {
  // Built once on first use and never deleted, so it stays usable while other statics are
  // destroyed at exit.
  static const auto* phase = new std::shared_ptr<const BinaryCompilationModuleLoaderPhase>(
      std::make_shared<const BinaryCompilationModuleLoaderPhase>());
  parser::PhaseResult<BinaryCompilationModuleResult> loaded = (*phase)->call(BinaryModuleInput{id, resource}, context);
  if (!loaded.hasResult()) return loaded.toFailure<parser::ParsingResult>();
  const BinaryCompilationModuleResult& result = loaded.getResult();
  parser::ParsingContentInput input{resource->sourceCorvResource(), id, nullptr};
  // The new result shares the decoder's arena: the tree's nodes live there and must outlast
  // `loaded`.
  return parser::PhaseResult<parser::ParsingResult>::success(
      parser::ParsingResult(std::move(input), result.astNode(), result.sharedArena()), context.sharedMessageCollector());
}

std::string importsListPathOf(const parser::ResourceIdentifier& id) {
  // Rebuilding the identifier from its name drops a loader; substr(1) cuts the leading separator,
  // so "/cv/Core.bcvl" becomes "cv/Core.bcvl".
  return sdk::NameIdentifierHelper::toCorvBinaryFilePath(parser::ResourceIdentifier(id.name()), "/").substr(1) +
         ".imports";
}

std::optional<std::vector<parser::ResourceIdentifier>> embeddedModuleImports(const parser::ResourceIdentifier& id) {
  if (id.loader()) return std::nullopt;
  const std::optional<std::span<const std::uint8_t>> list = core::EngineResources::find(importsListPathOf(id));
  if (!list) return std::nullopt;
  const parser::ResourceIdentifier plain(id.name());
  // The list counts only beside both binary and source, the same pair that canResolveModule needs.
  if (!core::EngineResources::find(sdk::NameIdentifierHelper::toCorvBinaryFilePath(plain, "/").substr(1)) ||
      !core::EngineResources::find(sdk::NameIdentifierHelper::toCorvFilePath(plain, "/").substr(1))) {
    return std::nullopt;
  }
  std::vector<parser::ResourceIdentifier> imports;
  const std::string_view text(reinterpret_cast<const char*>(list->data()), list->size());
  // Empty lines are skipped and the last line needs no newline: "a::b\n\nc" gives the ranges 0-4,
  // 5-5 (skipped) and 6-7. An empty list gives an empty vector, meaning no imports, unlike
  // nullopt.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) imports.emplace_back(std::string(text.substr(start, end - start)));
    start = end + 1;
  }
  return imports;
}

void registerBinaryModuleLoader(core::ServiceSource& source) {
  source.add<parser::ModuleLoader>("CorvBinaryResourceModuleLoader",
                                   [] { return std::make_unique<CorvBinaryResourceModuleLoader>(); });
}

}  // namespace corvane::interpreted

/*
 * Finds the component descriptor files through the resolver, parses each as a document and reads
 * descriptors straight from the syntax tree, without evaluating anything. Control runs from
 * loadComponents through the extract functions, each of which handles one level of the tree:
 * array, component object, resources object, string. Entries of an unexpected shape are skipped
 * silently, while a file that fails to parse raises an exception. Conflicts between descriptors
 * are settled last, over all files together.
 */
#include "parser/component/ComponentDescriptorLoader.h"

#include <algorithm>
#include <set>

#include "core/Casting.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/exception/ParseException.h"
#include "parser/phase/CompilationChains.h"
#include "parser/phase/ModuleParsingPhasesManagers.h"

namespace corvane::parser {

// Allocated once and never freed, so the returned reference stays valid even during static
// destruction.
const ResourceIdentifier& AstBasedComponentDescriptorLoader::DESCRIPTOR_NAME_IDENTIFIER() {
  static const auto* id = new ResourceIdentifier(ResourceIdentifier::fromElements({"META-INF", "cv-components"}));
  return *id;
}

std::vector<ComponentDescriptor> AstBasedComponentDescriptorLoader::loadComponents() const {
  std::vector<sdk::CorvResourceRef> found = resolver_->resolveAll(DESCRIPTOR_NAME_IDENTIFIER());
  // One resource per URL, read in the order of the URLs.
  std::vector<sdk::CorvResourceRef> files;
  for (const sdk::CorvResourceRef& resource : found) {
    const bool seen = std::any_of(files.begin(), files.end(), [&](const auto& f) { return f->url() == resource->url(); });
    if (!seen) files.push_back(resource);
  }
  // The order matters beyond tidiness: deduplicateComponents lets the earlier descriptor win, so
  // sorting by URL keeps the outcome independent of the order in which the resolver finds the
  // files.
  std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a->url() < b->url(); });

  std::vector<ComponentDescriptor> all;
  for (const sdk::CorvResourceRef& file : files) {
    // A private environment per file: a source loader over the same resolver, its own cache, and
    // no components of its own while a descriptor is read.
    auto loaders = std::make_shared<ModuleLoaderManager>(
        std::vector<ModuleLoaderRef>{std::make_shared<ResourceBasedModuleParser>(resolver_)});
    auto manager = std::make_shared<DefaultModuleParsingPhasesManager>(loaders);
    std::unique_ptr<ParsingContext> context = ParsingContext::apply(
        DESCRIPTOR_NAME_IDENTIFIER(), manager, UnnamedComponentManager::apply(EmptyComponentManager::instance(), "unnamed"));
    PhaseResult<ParsingResult> result = DocumentParser().parse(file, *context);
    // A result is used whenever there is one, even if messages came with it. Without a result,
    // errors abort the whole load, including components already read from earlier files.
    if (result.hasResult()) {
      std::vector<ComponentDescriptor> more = extractComponentsFromAst(result.getResult().astNode(), file->url());
      all.insert(all.end(), more.begin(), more.end());
    } else if (result.hasErrors()) {
      throw ParseException("Error while parsing component descriptors file: " + file->url() +
                               ". Reason: " + result.messages()->errorMessageString(),
                           SimpleLocation::make(file->url()));
    }
  }
  return deduplicateComponents(all);
}

// Expects a document whose root is an array; any other tree yields an empty list rather than an
// error.
std::vector<ComponentDescriptor> AstBasedComponentDescriptorLoader::extractComponentsFromAst(const AstNode* node,
                                                                                            const std::string& url) {
  std::vector<ComponentDescriptor> descriptors;
  const auto* document = core::dynCast<const DocumentNode>(node);
  if (!document) return descriptors;
  const auto* array = core::dynCast<const ArrayNode>(document->root());
  if (!array) return descriptors;
  for (const AstNode* element : array->elements()) {
    if (!element || !core::isa<ObjectNode>(element)) continue;
    if (auto descriptor = extractComponentDescriptor(element, url)) descriptors.push_back(std::move(*descriptor));
  }
  return descriptors;
}

std::optional<ComponentDescriptor> AstBasedComponentDescriptorLoader::extractComponentDescriptor(
    const AstNode* object, const std::string& url) {
  const auto* members = core::dynCast<const ObjectNode>(object);
  if (!members) return std::nullopt;
  std::optional<std::string> name;
  std::optional<std::vector<std::string>> resources;
  // When a key is repeated the last one decides, even if its value is unusable: a string "name"
  // followed by a numeric one leaves name empty. Other keys are ignored, and a key that is not a
  // string compares unequal to both literals.
  for (const AstNode* member : members->elements()) {
    const auto* pair = core::dynCast<const KeyValuePairNode>(member);
    if (!pair) continue;
    const std::optional<std::string> key = extractStringFromNode(pair->key());
    if (key == "name") {
      name = extractStringFromNode(pair->value());
    } else if (key == "resources") {
      resources = extractResourcesFromObject(pair->value());
    }
  }
  // Resources that are not an object arrive as nullopt and an empty object as an empty list; both
  // disqualify the component.
  if (!name || !resources || resources->empty()) return std::nullopt;
  return ComponentDescriptor{*name, *resources, url};
}

// The resource names are the keys of the object; the values are never read. An object with the
// keys "a" and "b" gives the list a, b whatever they map to.
std::optional<std::vector<std::string>> AstBasedComponentDescriptorLoader::extractResourcesFromObject(
    const AstNode* node) {
  if (!node || !core::isa<ObjectNode>(node)) return std::nullopt;
  std::vector<std::string> keys;
  for (const AstNode* member : static_cast<const ObjectNode*>(node)->elements()) {
    const auto* pair = core::dynCast<const KeyValuePairNode>(member);
    if (!pair) continue;
    if (auto key = extractStringFromNode(pair->key())) keys.push_back(std::move(*key));
  }
  return keys;
}

std::optional<std::string> AstBasedComponentDescriptorLoader::extractStringFromNode(const AstNode* node) {
  // A pair's key may be wrapped in a KeyNode, so the loop unwraps until it reaches a string;
  // values that are plain strings match at once. Null ends the loop and gives nullopt.
  while (node) {
    if (const auto* key = core::dynCast<const KeyNode>(node)) {
      node = key->keyName();
      continue;
    }
    if (core::isa<StringNode>(node)) return std::string(static_cast<const StringNode*>(node)->value());
    return std::nullopt;
  }
  return std::nullopt;
}

// The first descriptor wins, and a later one is dropped if it repeats a kept name or shares even
// one resource with a kept descriptor. Dropped descriptors reserve nothing: with A holding r1 and
// r2, B holding r2 and r3, and C holding r3, B falls to A because of r2, and C is kept since r3
// was never recorded.
std::vector<ComponentDescriptor> AstBasedComponentDescriptorLoader::deduplicateComponents(
    const std::vector<ComponentDescriptor>& descriptors) {
  std::set<std::string> names, resources;
  std::vector<ComponentDescriptor> kept;
  for (const ComponentDescriptor& d : descriptors) {
    if (names.count(d.name)) continue;
    if (std::any_of(d.resources.begin(), d.resources.end(), [&](const auto& r) { return resources.count(r) > 0; })) continue;
    names.insert(d.name);
    resources.insert(d.resources.begin(), d.resources.end());
    kept.push_back(d);
  }
  return kept;
}

}  // namespace corvane::parser

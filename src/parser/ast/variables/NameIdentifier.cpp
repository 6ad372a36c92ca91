/*
 * Builds name nodes in the caller's arena and hands out the well-known "cv::" module and
 * annotation identifiers. Nodes are new on each call: some wrap an identifier derived from the
 * current one, others one made from text or elements, and only parent sets a location on its
 * result. The identifiers are shared instead: one table, built on first use, backs the accessors
 * at the end, which return references into it and need no arena.
 */
#include "parser/ast/variables/NameIdentifier.h"

#include <memory>

#include "core/Utf.h"
#include "parser/annotation/CompilerAnnotations.h"

namespace corvane::parser {

namespace {

// Members are initialized in declaration order, so core, crypto and dataFormat must stay above the
// entries that call child on them; moved below, they would be read before they are constructed.
// The child entries extend the parent's name: core.child("Lazy") gives "cv::Core::Lazy".
struct Constants {
  ResourceIdentifier since{"Since"};
  ResourceIdentifier core{"cv::Core"};
  ResourceIdentifier objects{"cv::core::Objects"};
  ResourceIdentifier arrays{"cv::core::Arrays"};
  ResourceIdentifier crypto{"cv::Crypto"};
  ResourceIdentifier runtime{"cv::Runtime"};
  ResourceIdentifier system{"cv::System"};
  ResourceIdentifier dataFormat{"cv::extension::DataFormat"};
  ResourceIdentifier streamCapable = core.child("StreamCapable");
  ResourceIdentifier tailRec = core.child("TailRec");
  ResourceIdentifier labels = core.child("Labels");
  ResourceIdentifier lazy = core.child("Lazy");
  ResourceIdentifier sinceQualified = core.child("Since");
  ResourceIdentifier internal = core.child("Internal");
  ResourceIdentifier visibleTo = core.child("VisibleTo");
  ResourceIdentifier experimental = core.child("Experimental");
  ResourceIdentifier deprecated = core.child("Deprecated");
  ResourceIdentifier interceptor = core.child("Interceptor");
  ResourceIdentifier untrustedCode = core.child("UntrustedCode");
  ResourceIdentifier runtimePrivilege = core.child("RuntimePrivilege");
  ResourceIdentifier annotationTarget = core.child("AnnotationTarget");
  ResourceIdentifier metadata = core.child("Metadata");
  ResourceIdentifier dataFormatExtension = dataFormat.child("DataFormatExtension");
  ResourceIdentifier cryptographicSink = crypto.child("CryptographicSink");
};

// Created once and never destroyed, so threads outliving static destruction can still read it.
const Constants& constants() {
  // A function-local static is initialized once even when several threads make the first call; the
  // others wait until the table is complete.
  static const Constants* const instance = new Constants();
  return *instance;
}

}  // namespace

// Unlike parent, this sets no location on the new node; a caller that needs one must add it.
NameIdentifier* NameIdentifier::localName(core::Arena& arena) const {
  return arena.make<NameIdentifier>(id_.localName());
}

NameIdentifier* NameIdentifier::parent(core::Arena& arena) const {
  std::optional<ResourceIdentifier> parentId = id_.parent();
  if (!parentId) return nullptr;
  auto* parentNode = arena.make<NameIdentifier>(*parentId);
  CorvLocationRef here = location();
  PositionRef start = here->startPosition();
  PositionRef end = here->endPosition();
  // The end index is the start index plus the parent's length in UTF-16 units, not bytes. For
  // "a::b::c" starting at index 10, the parent "a::b" has length 4 and ends at index 14.
  auto length = static_cast<std::int32_t>(core::utf16Length(parentId->fullQualifiedName()));
  // The source text is fetched only when the function is called. It captures end by value because
  // it outlives this call's locals.
  auto source = std::make_shared<const std::function<std::string()>>([end] { return end->source(); });
  parentNode->_location(CorvLocation::make(
      start, SimpleParserPosition::make(start->index() + length, end->line(), end->column(), std::move(source)),
      here->resourceName()));
  return parentNode;
}

NameIdentifier* NameIdentifier::child(core::Arena& arena, std::string_view element) const {
  return arena.make<NameIdentifier>(id_.child(element));
}

// Here the text is parsed as a qualified name, while the constructor that takes a string_view
// keeps its text exactly as given.
NameIdentifier* NameIdentifier::fromFQN(core::Arena& arena, std::string_view text) {
  return arena.make<NameIdentifier>(ResourceIdentifier::fromFQN(text));
}

NameIdentifier* NameIdentifier::fromElements(core::Arena& arena, const std::vector<std::string>& elements,
                                             std::optional<std::string> loader) {
  return arena.make<NameIdentifier>(ResourceIdentifier::fromElements(elements, std::move(loader)));
}

NameIdentifier* NameIdentifier::dollar(core::Arena& arena) {
  // One shared name for every implicit parameter.
  static const ResourceIdentifier kDollar("$");
  auto* name = arena.make<NameIdentifier>(kDollar);
  // The annotation sits on the node, not on the shared identifier. A "$" node made through a
  // constructor therefore has an equal identifier but no annotation, and the annotation is what
  // tells the two apart.
  name->annotate(arena.make<InjectedNodeAnnotation>(), arena);
  return name;
}

NameIdentifier* NameIdentifier::dollarDollar(core::Arena& arena) {
  static const ResourceIdentifier kDollarDollar("$$");
  // A fresh node per call keeps the annotation, and any added later, from showing up on other uses
  // of "$$".
  auto* name = arena.make<NameIdentifier>(kDollarDollar);
  name->annotate(arena.make<InjectedNodeAnnotation>(), arena);
  return name;
}

// The text must stay the one isStarImport compares with.
NameIdentifier* NameIdentifier::star(core::Arena& arena) { return arena.make<NameIdentifier>("*"); }

// No annotation is attached, so the node can be recognized only by its fixed text.
NameIdentifier* NameIdentifier::INSERTED_FAKE_VARIABLE(core::Arena& arena) {
  return arena.make<NameIdentifier>(INSERTED_FAKE_VARIABLE_NAME);
}

// The prefix includes the separator and the match is case-sensitive: "cv::Core" passes, while "cv"
// alone and "cvx::Core" do not. The loader is not looked at.
bool NameIdentifier::isCorvaneSdkFile(const ResourceIdentifier& id) {
  return id.name().starts_with(CV_MODULE_PREFIX);
}

// The bare name "Since"; SINCE below returns the qualified "cv::Core::Since", so the two are
// different identifiers.
const ResourceIdentifier& NameIdentifier::SINCE_ANNOTATION() { return constants().since; }
const ResourceIdentifier& NameIdentifier::CORE_MODULE() { return constants().core; }
const ResourceIdentifier& NameIdentifier::OBJECTS_MODULE() { return constants().objects; }
const ResourceIdentifier& NameIdentifier::ARRAYS_MODULE() { return constants().arrays; }
const ResourceIdentifier& NameIdentifier::CRYPTO_MODULE() { return constants().crypto; }
const ResourceIdentifier& NameIdentifier::RUNTIME_MODULE() { return constants().runtime; }
const ResourceIdentifier& NameIdentifier::SYSTEM_MODULE() { return constants().system; }
const ResourceIdentifier& NameIdentifier::DATA_FORMAT_MODULE() { return constants().dataFormat; }
const ResourceIdentifier& NameIdentifier::STREAM_CAPABLE() { return constants().streamCapable; }
const ResourceIdentifier& NameIdentifier::TAIL_REC() { return constants().tailRec; }
const ResourceIdentifier& NameIdentifier::LABELS() { return constants().labels; }
const ResourceIdentifier& NameIdentifier::LAZY() { return constants().lazy; }
const ResourceIdentifier& NameIdentifier::SINCE() { return constants().sinceQualified; }
const ResourceIdentifier& NameIdentifier::INTERNAL_ANNOTATION() { return constants().internal; }
const ResourceIdentifier& NameIdentifier::VISIBLE_TO_ANNOTATION() { return constants().visibleTo; }
const ResourceIdentifier& NameIdentifier::EXPERIMENTAL_ANNOTATION() { return constants().experimental; }
const ResourceIdentifier& NameIdentifier::DEPRECATED_ANNOTATION() { return constants().deprecated; }
const ResourceIdentifier& NameIdentifier::INTERCEPTOR_ANNOTATION() { return constants().interceptor; }
const ResourceIdentifier& NameIdentifier::UNTRUSTED_CODE_ANNOTATION() { return constants().untrustedCode; }
const ResourceIdentifier& NameIdentifier::RUNTIME_PRIVILEGE_ANNOTATION() { return constants().runtimePrivilege; }
const ResourceIdentifier& NameIdentifier::ANNOTATION_TARGET_ANNOTATION() { return constants().annotationTarget; }
const ResourceIdentifier& NameIdentifier::METADATA_ANNOTATION() { return constants().metadata; }
// Despite the similar name, not the module of DATA_FORMAT_MODULE but its child,
// "cv::extension::DataFormat::DataFormatExtension".
const ResourceIdentifier& NameIdentifier::DATA_FORMAT_MODULE_ANNOTATION() { return constants().dataFormatExtension; }
const ResourceIdentifier& NameIdentifier::CRYPTOGRAPHIC_SINK_ANNOTATION() { return constants().cryptographicSink; }

}  // namespace corvane::parser

#include "ts/CorvType.h"

#include "ts/ReferenceTypes.h"
#include "ts/Types.h"
#include "ts/printer/CorvTypeEmitter.h"

namespace corvane::ts {

const std::optional<std::string> CorvType::kNoLabel;
const std::optional<std::vector<Metadata>> CorvType::kNoMetadata;
const std::optional<std::vector<MetadataConstraint>> CorvType::kNoConstraints;

const CorvType* CorvType::baseType(TypeArena&) const { return this; }

std::optional<std::string> CorvType::label() const {
  return extras_ && extras_->label ? extras_->label : defaultLabel();
}

CorvType* CorvType::label(std::optional<std::string> label) {
  if (label || extras_) ownExtras().label = std::move(label);
  return this;
}

CorvType* CorvType::withLocation(parser::CorvLocationRef location) {
  location_ = std::move(location);
  return this;
}

CorvType* CorvType::withOptional(bool optional) noexcept {
  optional_ = optional;
  return this;
}

std::vector<Metadata> CorvType::metadata() const { return ownMetadata(); }
std::vector<MetadataConstraint> CorvType::metadataConstraints() const { return ownConstraints(); }

void CorvType::copyMetadataTo(CorvType& target) const {
  if (&target == this) return;
  for (const auto& entry : metadata()) target.withMetadata(entry);
}

void CorvType::copyMetadataConstraintsTo(CorvType& target) const {
  if (&target == this) return;
  for (const auto& constraint : metadataConstraints()) target.withMetadataConstraint(constraint);
}

std::optional<Metadata> CorvType::getMetadata(std::string_view name) const {
  if (surelyWithoutMetadata()) return std::nullopt;
  for (auto& entry : metadata()) {
    if (entry.name == name) return entry;
  }
  return std::nullopt;
}

std::vector<Metadata> CorvType::getAllMetadata(std::string_view name) const {
  std::vector<Metadata> found;
  if (surelyWithoutMetadata()) return found;
  for (auto& entry : metadata()) {
    if (entry.name == name) found.push_back(entry);
  }
  return found;
}

std::optional<MetadataConstraint> CorvType::getMetadataConstraint(std::string_view name) const {
  for (auto& constraint : metadataConstraints()) {
    if (constraint.name == name) return constraint;
  }
  return std::nullopt;
}

CorvType* CorvType::withMetadata(Metadata entry) {
  std::optional<std::vector<Metadata>>& metadata = ownExtras().metadata;
  if (!metadata) metadata.emplace();
  metadata->push_back(std::move(entry));
  return this;
}

CorvType* CorvType::withMetadataConstraint(MetadataConstraint constraint) {
  std::optional<std::vector<MetadataConstraint>>& constraints = ownExtras().constraints;
  if (!constraints) constraints.emplace();
  constraints->push_back(std::move(constraint));
  return this;
}

CorvType* CorvType::markWithEmptyMetadata() {
  std::optional<std::vector<Metadata>>& metadata = ownExtras().metadata;
  if (!metadata) metadata.emplace();
  return this;
}

CorvType* CorvType::markWithEmptyMetadataConstraint() {
  std::optional<std::vector<MetadataConstraint>>& constraints = ownExtras().constraints;
  if (!constraints) constraints.emplace();
  return this;
}

std::optional<std::string> CorvType::getDocumentation() const {
  // Only a literal value has a text; any other first entry gives no documentation.
  auto entry = getMetadata("Documentation");
  if (!entry || !entry->value || entry->value->valueKind() != MetadataValueKind::Literal) return std::nullopt;
  return static_cast<const LiteralMetadataValue*>(entry->value)->value();
}

CorvType* CorvType::withDocumentation(TypeArena& arena, const std::optional<std::string>& text,
                                      const parser::CorvLocationRef& location) {
  if (!text) return this;
  const auto* value = arena.make<LiteralMetadataValue>(*text, arena.make<StringType>(), location);
  return withMetadata(Metadata{"Documentation", value, SchemaNodeOrigin::ExplicitSchemaNode});
}

std::string CorvType::toString() const {
  CorvTypeEmitterConfig config;
  config.prettyPrint = true;
  config.printTypeBounds = true;
  config.skipCorvTypeMetadata = true;
  config.maxDepth = 10;
  return CorvTypeEmitter(config).toString(*this);
}

std::string CorvType::toString(bool prettyPrint, bool nameOnly) const {
  return CorvTypeEmitter::toString(*this, prettyPrint, nameOnly, true);
}

std::string CorvType::toString(const CorvTypeEmitterConfig& config) const { return CorvTypeEmitter(config).toString(*this); }

bool equalTypes(const Types& a, const Types& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!equalTypes(a[i], b[i])) return false;
  }
  return true;
}

bool equalTypes(const CorvType* a, const CorvType* b) { return a == b || (a && b && a->equals(*b)); }

std::size_t hashTypes(const Types& types) {
  std::size_t h = 0xCAFEBABE;
  for (const auto* type : types) h = h * 31 + (type ? type->hashCode() : 0);
  return h ^ types.size();
}

CorvType* CorvTypeCloneHelper::copy(TypeArena& arena, const CorvType& source, const parser::CorvLocationRef& location) {
  CorvType* copy = source.cloneType(arena);
  if (copy == &source) {
    // Type parameters keep their identity: the marks go on the parameter itself only when the
    // caller passes one it owns; a published parameter is answered as it is.
    return copy;
  }
  // Only a reference has a default label: a type with none stored on either side keeps none.
  if (source.storedLabel() || source.isReference() || copy->storedLabel()) copy->label(source.label());
  if (!copy->parentKey()) copy->parentKey(source.parentKey());
  copy->withOptional(source.isOptional());
  if (location.get() != &parser::UnknownLocation::instance()) copy->withLocation(location);
  // A type other than a reference answers its own lists: most have none, and none is made then.
  // A reference's lists are its chain's: a copy that gets none is marked as having none, so that
  // it answers at once instead of reading the chain behind it again (a copy per link of a chain
  // of aliases would read the rest of the chain once per link). Not when the read was cut short
  // where a cycle closes: the copy then reads its chain itself.
  const std::size_t cut = source.isReference() ? ReferenceType::metadataReadsCut() : 0;
  bool noneFound = source.isReference();
  if (source.isReference() || source.storedMetadataConstraints()) {
    for (const auto& constraint : source.metadataConstraints()) {
      copy->withMetadataConstraint(constraint);
      noneFound = false;
    }
  }
  if (noneFound && ReferenceType::metadataReadsCut() == cut) copy->markWithEmptyMetadataConstraint();
  noneFound = source.isReference();
  if (!source.surelyWithoutMetadata()) {
    for (const auto& entry : source.metadata()) {
      copy->withMetadata(entry);
      noneFound = false;
    }
  }
  if (noneFound && ReferenceType::metadataReadsCut() == cut) copy->markWithEmptyMetadata();
  return copy;
}

void CorvTypeCloneHelper::copyLocation(const CorvType& from, CorvType& to) {
  if (from.location().get() != &parser::UnknownLocation::instance()) to.withLocation(from.location());
}

}  // namespace corvane::ts

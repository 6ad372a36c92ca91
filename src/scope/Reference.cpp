/*
 * Binds a declaring name to its scope and optional module, and answers questions of access,
 * equality and naming from that. The access annotation is read once, at construction, and
 * visibility and component are derived from it. One added to the node afterwards is therefore not
 * seen by an existing reference.
 */
#include "scope/Reference.h"

#include "parser/annotation/AccessAstNodeAnnotation.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/location/Position.h"
#include "scope/VariableScope.h"

namespace corvane::scope {

namespace {

Visibility visibilityOf(const parser::AccessAstNodeAnnotation* access) {
  if (!access) return Visibility::Public;
  // Levels are compared by address, so each must be the one shared object its accessor returns; a
  // level that is neither of these two counts as Public.
  if (&access->visibility() == &parser::Visibility::Private()) return Visibility::Private;
  if (&access->visibility() == &parser::Visibility::Internal()) return Visibility::Internal;
  return Visibility::Public;
}

}  // namespace

Visibility visibilityOf(const parser::NameIdentifier& declaration) {
  return visibilityOf(declaration.annotation<parser::AccessAstNodeAnnotation>());
}

// The node is dereferenced here and must not be null. The visibility is computed from the
// annotation member, which therefore has to stay declared before it.
Reference::Reference(parser::NameIdentifier* referencedNode, VariableScope* scope)
    : referencedNode_(referencedNode),
      scope_(scope),
      accessAnnotation_(referencedNode->annotation<parser::AccessAstNodeAnnotation>()),
      visibility_(visibilityOf(accessAnnotation_)) {
  if (accessAnnotation_) component_ = accessAnnotation_->component();
}

Reference::Reference(parser::NameIdentifier* referencedNode, VariableScope* scope,
                     std::optional<parser::ResourceIdentifier> moduleSource)
    : referencedNode_(referencedNode),
      scope_(scope),
      moduleSource_(std::move(moduleSource)),
      accessAnnotation_(referencedNode->annotation<parser::AccessAstNodeAnnotation>()),
      visibility_(visibilityOf(accessAnnotation_)) {
  if (accessAnnotation_) component_ = accessAnnotation_->component();
}

parser::ResourceIdentifier Reference::fqnReferenceName() const {
  // Without a module source the scope is dereferenced, so it may not be null for a local
  // reference.
  const parser::ResourceIdentifier& module = moduleSource_ ? *moduleSource_ : scope_->moduleName();
  return module.child(referencedNode_->name());
}

bool Reference::isVisible(const parser::ResourceIdentifier& accessingModule,
                          const std::optional<std::string>& accessingComponent) const {
  // Access levels restrict only references found through another module; a local or unannotated
  // one is visible whatever the arguments are.
  if (!moduleSource_ || !accessAnnotation_) return true;
  return accessAnnotation_->canBeAccessedFrom(accessingModule.name(), moduleSource_->name(), accessingComponent);
}

bool Reference::operator==(const Reference& other) const {
  // Two distinct nodes with equal identifiers in one scope compare equal; annotation, visibility
  // and component are left out.
  return scope_ == other.scope_ && referencedNode_->identifier() == other.referencedNode_->identifier() &&
         moduleSource_ == other.moduleSource_;
}

std::size_t Reference::hashCode() const {
  // Hashes the same three parts that equality compares, so equal references land in the same
  // bucket; a field added to one must not contradict the other.
  std::size_t h = parser::mixHash(referencedNode_->identifier().hashCode(), std::hash<const void*>()(scope_));
  return parser::mixHash(h, moduleSource_ ? moduleSource_->hashCode() : 0);
}

std::string Reference::toString() const {
  return "Reference(" + referencedNode_->toString() + "," + scope_->toString() + "," +
         (moduleSource_ ? "Some(" + moduleSource_->fullQualifiedName() + ")" : std::string("None")) + ")";
}

}  // namespace corvane::scope

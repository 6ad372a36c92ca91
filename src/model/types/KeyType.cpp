/*
 * Tests names, keys, attributes and object fields against their declared types, mostly by looking
 * at the base type of the value. Constraints are checked apart from that kind test: a key type
 * first matches the qualified name, then hands its required attribute declarations to a bipartite
 * matching that gives each one a distinct attribute. The evaluation context is passed through each
 * of these steps because names, attributes and values may have to be evaluated. Equality and
 * hashing of the record types follow the same fields, so the two must change together.
 */
#include "model/types/KeyType.h"

#include "core/Immortal.h"
#include "core/Utf.h"
#include "grammar/literals/TypeLiteral.h"
#include "model/EvaluationContext.h"
#include "model/capabilities/AttributesCapable.h"
#include "model/structure/NameSeq.h"
#include "model/structure/QualifiedName.h"
#include "model/structure/TextHash.h"
#include "model/types/SimpleTypes.h"
#include "model/values/TypeValue.h"

namespace corvane::model {

using grammar::TypeLiteral;

namespace {

// Looks through extensions, since the base type is what gets cast; any constraints carried by T
// are not consulted.
template <class T>
bool baseIs(const Value& value, EvaluationContext& ctx) {
  return dynamic_cast<const T*>(baseTypeOf(value, ctx).get()) != nullptr;
}

std::size_t hashOf(const std::optional<std::u16string>& text) {
  return text ? static_cast<std::size_t>(textHash(*text)) : 0;
}

// Pairs every required declaration with an attribute of its own that fits it, by augmenting
// paths (a declaration that finds no path now never will); fits is asked at most once per pair.
class AttributePairing {
 public:
  // The two lists are held by reference and must outlive the pairing. The table has one cell per
  // pair, where -1 means not asked yet, 0 no and 1 yes.
  AttributePairing(const std::vector<const NameValuePairType*>& required, const std::vector<NameValuePair>& attributes,
                   EvaluationContext& ctx)
      : required_(required), attributes_(attributes), ctx_(ctx), fits_(required.size() * attributes.size(), -1) {}

  // The two arrays mirror each other, with -1 for unpaired. Each successful augment pairs one more
  // declaration and keeps the earlier ones paired, though perhaps with other attributes.
  bool pairsAll() {
    std::vector<int> attributeOf(required_.size(), -1);
    std::vector<int> declarationOf(attributes_.size(), -1);
    for (std::size_t start = 0; start < required_.size(); ++start) {
      if (!augment(static_cast<int>(start), attributeOf, declarationOf)) return false;
    }
    return true;
  }

 private:
  bool fits(int declaration, int attribute) {
    // Row by declaration: with 3 attributes, declaration 1 and attribute 2 share cell 1 * 3 + 2 =
    // 5. The reference stays valid because the table is never resized.
    std::int8_t& known = fits_[static_cast<std::size_t>(declaration) * attributes_.size() + attribute];
    if (known < 0) {
      const NameValuePairType& type = *required_[declaration];
      const NameValuePair& pair = attributes_[attribute];
      // The name is tested first, so the value type is not asked about an attribute of another
      // name.
      known = NameType::acceptsName(*type.nameType(), *pair._1(), ctx_) &&
              type.attributeValueType()->accepts(*pair._2(), ctx_);
    }
    return known == 1;
  }

  // Breadth-first search from an unpaired declaration. Say declaration 0 fits attributes 0 and 1
  // and holds 0, while declaration 1 fits only 0. Starting from 1, attribute 0 is reached but
  // taken, so its holder 0 is queued; that one reaches the free attribute 1. Walking back, 0 moves
  // to attribute 1 and 1 receives attribute 0.
  bool augment(int start, std::vector<int>& attributeOf, std::vector<int>& declarationOf) {
    std::vector<int> reachedFrom(attributes_.size(), -1);
    std::vector<int> queue{start};
    for (std::size_t next = 0; next < queue.size(); ++next) {
      const int declaration = queue[next];
      for (int attribute = 0; attribute < static_cast<int>(attributes_.size()); ++attribute) {
        // Each attribute is reached at most once per search, which bounds the queue; checking this
        // first also spares a fit test.
        if (reachedFrom[attribute] >= 0 || !fits(declaration, attribute)) continue;
        reachedFrom[attribute] = declaration;
        if (declarationOf[attribute] < 0) {
          for (int current = attribute;;) {
            const int owner = reachedFrom[current];
            // The old attribute must be read before it is overwritten, as it is the next step
            // back. It is -1 only for the start, where the walk returns before using it.
            const int previous = attributeOf[owner];
            attributeOf[owner] = current;
            declarationOf[current] = owner;
            if (owner == start) return true;
            current = previous;
          }
        }
        // The attribute is taken, so the search goes on from its holder, which may be able to move
        // elsewhere.
        queue.push_back(declarationOf[attribute]);
      }
    }
    return false;
  }

  const std::vector<const NameValuePairType*>& required_;
  const std::vector<NameValuePair>& attributes_;
  EvaluationContext& ctx_;
  std::vector<std::int8_t> fits_;
};

}  // namespace

NamespaceType::NamespaceType(std::optional<std::u16string> uri)
    : BasicType(TypeLiteral::NAMESPACE, TypeWeights::kSimple, CoercerKind::Namespace), uri_(std::move(uri)) {}

const NamespaceType& NamespaceType::instance() {
  static const Ref<const NamespaceType> type = core::immortal(new const NamespaceType());
  return *type;
}

bool NamespaceType::accepts(const Value& value, EvaluationContext& ctx) const {
  return baseIs<NamespaceType>(value, ctx);
}

std::size_t NamespaceType::recordHash() const noexcept { return hashOf(uri_); }

NameType::NameType(std::optional<std::u16string> localName, TypeRef namespaceType)
    : BasicType(TypeLiteral::NAME, TypeWeights::kSimple, CoercerKind::Name),
      localName_(std::move(localName)),
      namespaceType_(std::move(namespaceType)) {}

const NameType& NameType::instance() {
  static const Ref<const NameType> type = core::immortal(new const NameType());
  return *type;
}

// A null namespace type and a type of another class both fail the cast and so impose no URI.
const std::u16string* NameType::requiredUri() const noexcept {
  const auto* ns = dynamic_cast<const NamespaceType*>(namespaceType_.get());
  return ns ? ns->requiredUri() : nullptr;
}

std::string NameType::toString() const { return localName_ ? core::toUtf8(*localName_) : name(); }

std::optional<bool> NameType::acceptsClass(ValueKind kind) const noexcept {
  // A class whose base type is fixed has one of the plain scalar and container types: no name.
  if (baseTypeOfClass(kind) != nullptr) return false;
  // The class alone does not settle it; the value's own base type has to be looked at.
  return std::nullopt;
}

bool NameType::accepts(const Value& value, EvaluationContext& ctx) const {
  // Answers from the class of the value alone, before its type has to be worked out.
  if (baseTypeOfClass(value.valueKind()) != nullptr) return false;
  const TypeRef base = baseTypeOf(value, ctx);
  return dynamic_cast<const NameType*>(base.get()) || dynamic_cast<const KeyType*>(base.get());
}

bool NameType::acceptsName(const NameType& nameType, const Value& name, EvaluationContext& ctx) {
  // The name is evaluated even when the type has no local name, so the value must hold a qualified
  // name in that case too.
  const Content content = name.evaluate(ctx);
  const QualifiedName& qualified = content.as<QualifiedName>();
  // Without a local name the test ends here, and a namespace set on the type is not looked at.
  if (!nameType.localName_) return true;
  if (qualified.name() != *nameType.localName_) return false;
  return acceptsNamespace(nameType, qualified);
}

bool NameType::acceptsNamespace(const NameType& nameType, const QualifiedName& name) {
  const std::u16string* uri = nameType.requiredUri();
  if (!uri) return true;
  return name.hasNamespace() && name.ns()->uri() == *uri;
}

bool operator==(const NameType& a, const NameType& b) noexcept {
  if (a.localName_ != b.localName_) return false;
  // Covers two absent namespaces and a shared object. Distinct NamespaceType objects are compared
  // by URI below; other distinct types are unequal.
  if (a.namespaceType_ == b.namespaceType_) return true;
  const auto* x = dynamic_cast<const NamespaceType*>(a.namespaceType_.get());
  const auto* y = dynamic_cast<const NamespaceType*>(b.namespaceType_.get());
  return x && y && *x == *y;
}

std::size_t NameType::recordHash() const noexcept {
  const auto* ns = dynamic_cast<const NamespaceType*>(namespaceType_.get());
  // Mirrors operator==: a NamespaceType is hashed by its URI, anything else, null included, by
  // address.
  return hashOf(localName_) * 31 + (ns ? ns->recordHash() : std::hash<const void*>()(namespaceType_.get()));
}

NameValuePairType::NameValuePairType(Ref<const NameType> nameType, TypeRef attributeValueType, bool optional)
    : BasicType(TypeLiteral::NAME_VALUE_PAIR, TypeWeights::kSimple, CoercerKind::NameValuePair),
      nameType_(std::move(nameType)),
      attributeValueType_(std::move(attributeValueType)),
      optional_(optional) {}

const NameValuePairType& NameValuePairType::instance() {
  // Building this calls NameType::instance() first, so the shared name type exists before a
  // reference to it is taken.
  static const Ref<const NameValuePairType> type = core::immortal(
      new const NameValuePairType(Ref<const NameType>(&NameType::instance()), AnyType::instance().self(), true));
  return *type;
}

std::string NameValuePairType::toString() const {
  return "(" + nameType_->toString() + ": " + attributeValueType_->toString() + ")";
}

bool NameValuePairType::accepts(const Value& value, EvaluationContext& ctx) const {
  return baseIs<NameValuePairType>(value, ctx);
}

KeyType::KeyType(Ref<const NameType> nameType, AttributeTypes attributeTypes)
    : BasicType(TypeLiteral::KEY, TypeWeights::kSimple, CoercerKind::Key),
      nameType_(std::move(nameType)),
      attributeTypes_(std::move(attributeTypes)) {}

const KeyType& KeyType::instance() {
  static const Ref<const KeyType> type = core::immortal(new const KeyType());
  return *type;
}

std::string KeyType::toString() const { return nameType_ ? nameType_->toString() : name(); }

std::optional<bool> KeyType::acceptsClass(ValueKind kind) const noexcept {
  // A class whose base type is fixed has one of the plain scalar and container types: no key.
  if (baseTypeOfClass(kind) != nullptr) return false;
  return std::nullopt;
}

bool KeyType::accepts(const Value& value, EvaluationContext& ctx) const {
  if (baseTypeOfClass(value.valueKind()) != nullptr) return false;
  if (!baseIs<KeyType>(value, ctx)) return false;
  // Being of key type is not enough: the value object itself must also be able to answer its
  // attributes.
  const bool capable = dynamic_cast<const AttributesCapable*>(&value) != nullptr;
  if (!hasConstraints()) return capable;
  // acceptsName reads the content as a QualifiedName, so other content is refused before it gets
  // there.
  if (!value.evaluate(ctx).is<QualifiedName>()) return false;
  return capable && acceptsKey(*this, value, ctx);
}

bool KeyType::acceptsKey(const KeyType& keyType, const Value& key, EvaluationContext& ctx) {
  // A key type that declares only attributes has no name type, and the name is then left
  // unchecked.
  if (keyType.nameType_ && !NameType::acceptsName(*keyType.nameType_, key, ctx)) return false;
  return acceptsAttributes(keyType, key, ctx);
}

bool KeyType::acceptsAttributes(const KeyType& keyType, const Value& key, EvaluationContext& ctx) {
  std::vector<const NameValuePairType*> required;
  for (const auto& declared : keyType.attributeTypes_) {
    if (!declared->optional()) required.push_back(declared.get());
  }
  // Optional declarations never need an attribute: an attribute that does not fit one is extra.
  if (required.empty()) return true;
  const auto* capable = dynamic_cast<const AttributesCapable*>(&key);
  const ValueRef collection = capable ? capable->attributes(ctx) : nullptr;
  // At least one attribute is required by now, so a key that has none to offer fails.
  if (!collection) return false;
  const Content content = collection->evaluate(ctx);
  std::vector<NameValuePair> attributes;
  // Copied into a vector because the pairing reads attributes by index and more than once.
  for (auto it = content.as<NameSeqRef>()->toIterator(); it->hasNext();) attributes.push_back(it->next());
  // Two attributes can never serve three declarations, so no fit test is run.
  if (attributes.size() < required.size()) return false;
  return AttributePairing(required, attributes, ctx).pairsAll();
}

// Attribute types are hashed by address and in order, matching the equality of the lists; the name
// type is hashed by its content.
std::size_t KeyType::recordHash() const noexcept {
  std::size_t h = nameType_ ? nameType_->recordHash() : 0;
  for (const auto& attribute : attributeTypes_) h = h * 31 + std::hash<const void*>()(attribute.get());
  return h;
}

KeyValuePairType::KeyValuePairType(ValueRef key, ValueRef value, bool optional, bool repeated)
    : BasicType(TypeLiteral::KEY_VALUE_PAIR, TypeWeights::kSimple, CoercerKind::KeyValuePair),
      key_(std::move(key)),
      value_(std::move(value)),
      optional_(optional),
      repeated_(repeated) {}

const KeyValuePairType& KeyValuePairType::instance() {
  static const Ref<const KeyValuePairType> type = core::immortal(
      new const KeyValuePairType(makeRef<const DefaultTypeValue>(KeyType::instance().self()),
                                 makeRef<const DefaultTypeValue>(AnyType::instance().self()), true, false));
  return *type;
}

// Evaluated anew on each call, with nothing kept here; the key must be a type value, as its
// content is read as a type.
TypeRef KeyValuePairType::keyType(EvaluationContext& ctx) const { return key_->evaluate(ctx).as<TypeRef>(); }

TypeRef KeyValuePairType::valueType(EvaluationContext& ctx) const { return value_->evaluate(ctx).as<TypeRef>(); }

std::string KeyValuePairType::toString() const {
  // toString receives no context, yet reading the two types needs one.
  EvaluationContext& ctx = DummyEvaluationContext::instance();
  return "(" + keyType(ctx)->toString() + ": " + valueType(ctx)->toString() + ")";
}

bool KeyValuePairType::accepts(const Value& value, EvaluationContext& ctx) const {
  return baseIs<KeyValuePairType>(value, ctx);
}

}  // namespace corvane::model

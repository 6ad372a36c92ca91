#include "model/values/coercion/StructureCoercerRegistration.h"

#include "core/Immortal.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/TypeCoercers.h"
#include "model/values/Value.h"
#include "model/values/coercion/BinaryCoercer.h"
#include "model/values/coercion/ObjectCoercer.h"
#include "model/values/coercion/StructureCoercers.h"
#include "model/values/coercion/TextPatternCoercers.h"

namespace corvane::model {

namespace {

template <class C>
ValueCoercerRef sharedInstance(const Type&, EvaluationContext&) {
  return C::instance();
}

// The plain Object type's coercer is made once, so that asking for it allocates nothing.
ValueCoercerRef objectCoercer(const Type& target, EvaluationContext&) {
  static const Ref<const ObjectCoercer> plain =
      core::immortal(new const ObjectCoercer(RuntimeTypes::ref(TypeKind::Object)));
  if (&target == plain->objectType().get()) return plain;
  return makeRef<const ObjectCoercer>(target.self());
}

}  // namespace

void registerStructureCoercers() {
  TypeCoercers::install(CoercerKind::Binary, &sharedInstance<BinaryCoercer>);
  TypeCoercers::install(CoercerKind::Object, &objectCoercer);
  TypeCoercers::install(CoercerKind::Array, &sharedInstance<ArrayCoercer>);
  TypeCoercers::install(CoercerKind::Range, &sharedInstance<RangeCoercer>);
  TypeCoercers::install(CoercerKind::Key, &sharedInstance<KeyValueCoercer>);
  TypeCoercers::install(CoercerKind::KeyValuePair, &sharedInstance<KeyValuePairCoercer>);
  TypeCoercers::install(CoercerKind::Name, &sharedInstance<NameCoercer>);
  TypeCoercers::install(CoercerKind::NameValuePair, &sharedInstance<NameValuePairCoercer>);
  TypeCoercers::install(CoercerKind::Namespace, &sharedInstance<NamespaceCoercer>);
  TypeCoercers::install(CoercerKind::Attributes, &sharedInstance<AttributesCoercer>);
  TypeCoercers::install(CoercerKind::Regex, &sharedInstance<RegexCoercer>);
  TypeCoercers::install(CoercerKind::Uri, &sharedInstance<UriCoercer>);
}

}  // namespace corvane::model

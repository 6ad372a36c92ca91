#include "support/TestRuntimeTypes.h"

#include <mutex>

#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/types/RuntimeTypeRegistration.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/TypeCoercers.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"

namespace corvane::testing {

using namespace model;

namespace {

class TestCoercer final : public ValueCoercer {
 public:
  TestCoercer(CoercerKind kind, TypeRef target) : kind_(kind), target_(std::move(target)) {}

  ValueRef coerce(const ValueRef& value, const SchemaRef&, const parser::LocationCapable& location,
                  EvaluationContext& ctx) const override {
    const Content content = value->evaluate(ctx);
    switch (kind_) {
      case CoercerKind::Key:
        if (const auto* text = content.getIf<TextRef>())
          return makeRef<const DefaultKeyValue>(QualifiedName((*text)->text()));
        if (const auto* name = content.getIf<QualifiedName>()) return makeRef<const DefaultKeyValue>(*name);
        break;
      case CoercerKind::Name:
        if (const auto* text = content.getIf<TextRef>())
          return makeRef<const NameValue>(QualifiedName((*text)->text()));
        if (const auto* name = content.getIf<QualifiedName>()) return makeRef<const NameValue>(*name);
        break;
      default:
        break;
    }
    throw core::UnsupportedTypeCoercionException::apply(location.location(), value->valueType(ctx), target_, value,
                                                        std::nullopt, ctx);
  }

 private:
  CoercerKind kind_;
  TypeRef target_;
};

template <CoercerKind K>
ValueCoercerRef standIn(const Type& target, EvaluationContext&) {
  return makeRef<const TestCoercer>(K, target.self());
}

void installStandIn(CoercerKind kind, TypeCoercers::Factory factory) {
  if (!TypeCoercers::isInstalled(kind)) TypeCoercers::install(kind, factory);
}

}  // namespace

void installTestRuntimeTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerRuntimeTypes();
    installStandIn(CoercerKind::Key, &standIn<CoercerKind::Key>);
    installStandIn(CoercerKind::Name, &standIn<CoercerKind::Name>);
  });
}

}  // namespace corvane::testing

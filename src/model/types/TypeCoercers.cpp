/*
 * Keeps one coercer factory per family in a process-wide atomic table and falls back to a coercer
 * that refuses every value. The table is read on each request, so a coercer obtained before its
 * family is installed keeps refusing, while later requests reach the factory.
 */
#include "model/types/TypeCoercers.h"

#include <array>
#include <atomic>

#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/types/Type.h"
#include "model/values/Value.h"

namespace corvane::model {

namespace {

// Built on first use, so install works even during static initialisation. Every entry starts null,
// and Count sizes the table without being a valid index.
std::array<std::atomic<TypeCoercers::Factory>, static_cast<std::size_t>(CoercerKind::Count)>& factories() {
  static std::array<std::atomic<TypeCoercers::Factory>, static_cast<std::size_t>(CoercerKind::Count)> table{};
  return table;
}

class RefusingCoercer final : public ConvertingCoercer {
 public:
  explicit RefusingCoercer(TypeRef target) : target_(std::move(target)) {}

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef&, const parser::LocationCapable& location,
                                  EvaluationContext& ctx, Refusal refusal) const override {
    // The caller's refusal mode decides between an absent result and the exception, so the quiet
    // path builds no error.
    if (refusal == Refusal::Answer) return std::nullopt;
    throw core::UnsupportedTypeCoercionException::apply(location.location(), value->valueType(ctx), target_, value,
                                                        std::nullopt, ctx);
  }

 private:
  TypeRef target_;
};

}  // namespace

void TypeCoercers::install(CoercerKind kind, Factory factory) noexcept {
  factories()[static_cast<std::size_t>(kind)].store(factory, std::memory_order_release);
}

bool TypeCoercers::isInstalled(CoercerKind kind) noexcept {
  return factories()[static_cast<std::size_t>(kind)].load(std::memory_order_acquire) != nullptr;
}

ValueCoercerRef TypeCoercers::coercerFor(CoercerKind kind, const Type& target, EvaluationContext& ctx) {
  if (Factory factory = factories()[static_cast<std::size_t>(kind)].load(std::memory_order_acquire)) {
    return factory(target, ctx);
  }
  return refusing(target);
}

ValueCoercerRef TypeCoercers::refusing(const Type& target) { return makeRef<const RefusingCoercer>(target.self()); }

}  // namespace corvane::model

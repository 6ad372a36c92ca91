/*
 * Resolves a named reference to its target type and forwards the type operations to that target.
 * Each forwarded operation runs inside located, which gives a place to errors that lack one, and
 * takes a NestingMark before it asks referencedType for the target. referencedType reads the
 * declaring TypeTable when there is no resolver, and otherwise calls the resolver and may keep its
 * answer in referenced_. The list of references being resolved and the nesting count belong to the
 * thread, so work on one thread is never mistaken for a cycle on another.
 */
#include "model/types/ReferenceType.h"

#include <algorithm>
#include <vector>

#include "core/ThreadArming.h"
#include "model/types/TypeTable.h"
#include "model/values/Value.h"
#include "model/values/coercion/ValueCoercer.h"
#include "parser/exception/CorvRuntimeException.h"
#include "parser/location/CorvLocation.h"

namespace corvane::model {

namespace {

// The references this thread is resolving, and how deeply reference operations nest on it.
thread_local std::vector<const ReferenceType*> resolving;
thread_local int nesting = 0;
[[maybe_unused]] const bool referenceResolvingArmed = core::addThreadArm([]() noexcept { (void)&resolving; });

// A scope guard, so the entry also goes when the resolver throws; a leftover entry would make the
// next attempt look like a cycle. Marks nest strictly, so pop_back removes the entry this mark
// pushed.
struct ResolvingMark {
  explicit ResolvingMark(const ReferenceType* type) { resolving.push_back(type); }
  ~ResolvingMark() { resolving.pop_back(); }
};

// Counts the reference operations nested on this thread: a type that contains itself, or a
// recursive type over deep data, stops with an error instead of exhausting the stack.
struct NestingMark {
  NestingMark(const ReferenceType& type, const parser::LocationRef& location) {
    // Tested before the increment: a constructor that throws never runs its destructor, so the
    // count must still be untouched here. With a limit of 512, 512 marks can be alive on a thread
    // and the next one throws.
    if (nesting >= ReferenceType::kMaxNesting) {
      throw parser::CorvRuntimeException(
          "The type `" + type.name() + "` nests deeper than " + std::to_string(ReferenceType::kMaxNesting) + " levels",
          location);
    }
    ++nesting;
  }
  explicit NestingMark(const ReferenceType& type) : NestingMark(type, parser::UnknownLocation::ref()) {}
  ~NestingMark() { --nesting; }
};

// A null location and the shared unknown location, recognised by its address, both count as no
// place.
bool placeless(const parser::LocationRef& location) {
  return !location || location.get() == &parser::UnknownLocation::instance();
}

}  // namespace

template <class Operation>
auto ReferenceType::located(Operation&& operation) const -> decltype(operation()) {
  if (!location_) return operation();
  try {
    return operation();
  } catch (const parser::CorvRuntimeException& failure) {
    // An error that already has a place passes unchanged. That is what makes the innermost placed
    // reference win: once it has raised the error again with its own location, the outer ones land
    // here.
    if (!placeless(failure.location())) throw;
    throw parser::CorvRuntimeException(failure.message(), location_);
  }
}

ReferenceType::~ReferenceType() {
  if (const Type* target = referenced_.load(std::memory_order_acquire)) target->release();
}

TypeRef ReferenceType::resolveThroughTable() const {
  // The lock keeps the table alive for the whole lookup, even if its module is released meanwhile.
  const std::shared_ptr<const TypeTable> table = table_.lock();
  if (!table) {
    throw parser::CorvRuntimeException("The type `" + name_ + "` is no longer available: its module was released",
                                       parser::UnknownLocation::ref());
  }
  TypeRef target = table->typeAt(slot_);
  if (!target) {
    throw parser::CorvRuntimeException("The type `" + name_ + "` could not be resolved", parser::UnknownLocation::ref());
  }
  return target;
}

TypeRef ReferenceType::referencedType(EvaluationContext& ctx) const {
  if (!resolver_) return resolveThroughTable();
  // A kept target is returned before the cycle test, since no resolver has to run. Without
  // keeping, the resolver is asked every time.
  if (const Type* target = keepTarget_ ? referenced_.load(std::memory_order_acquire) : nullptr) return TypeRef(target);
  // If resolving A needs the target of A again on this thread, the second call finds A in the list
  // and throws instead of recursing without end.
  if (std::find(resolving.begin(), resolving.end(), this) != resolving.end()) {
    throw parser::CorvRuntimeException("The type `" + name_ + "` refers to itself", parser::UnknownLocation::ref());
  }
  TypeRef resolved;
  {
    ResolvingMark mark(this);
    resolved = (*resolver_)(ctx);
  }
  if (!resolved) {
    throw parser::CorvRuntimeException("The type `" + name_ + "` could not be resolved",
                                       parser::UnknownLocation::ref());
  }
  return keepTarget_ ? publishOnce(referenced_, resolved) : resolved;
}

bool ReferenceType::accepts(const Value& value, EvaluationContext& ctx) const {
  return located([&] {
    NestingMark mark(*this, value.location());
    return referencedType(ctx)->accepts(value, ctx);
  });
}

TypeRef ReferenceType::baseType(EvaluationContext& ctx) const {
  return located([&] {
    NestingMark mark(*this);
    return referencedType(ctx)->baseType(ctx);
  });
}

ValueCoercerRef ReferenceType::coercer(EvaluationContext& ctx) const {
  return located([&] {
    NestingMark mark(*this);
    return referencedType(ctx)->coercer(ctx);
  });
}

bool ReferenceType::equalsTo(const Type& other, EvaluationContext& ctx) const {
  return located([&] {
    NestingMark mark(*this);
    // The schemas are compared only once the target has been found equal.
    return referencedType(ctx)->equalsTo(other, ctx) && compareSchema(other, ctx);
  });
}

bool ReferenceType::isNullable(EvaluationContext& ctx) const {
  return located([&] {
    NestingMark mark(*this);
    return referencedType(ctx)->isNullable(ctx);
  });
}

SchemaRef ReferenceType::schema(EvaluationContext& ctx) const {
  return located([&] {
    NestingMark mark(*this);
    return referencedType(ctx)->schema(ctx);
  });
}

std::int32_t ReferenceType::weight(EvaluationContext& ctx) const {
  return located([&] {
    NestingMark mark(*this);
    return referencedType(ctx)->weight(ctx);
  });
}

std::size_t ReferenceType::recordHash() const noexcept {
  // The table is left out of the hash. Equal references still hash alike, because equality also
  // requires the same name, resolver and slot; those that differ only in their table collide and
  // are told apart by operator==.
  return (std::hash<std::string>()(name_) * 31 + std::hash<const void*>()(resolver_.get())) * 31 + slot_;
}

Ref<const ReferenceType> SelectorReferenceType::apply(const std::string& referenceName, const std::string& selectorName,
                                                      ReferenceType::Resolver resolver) {
  return makeRef<const ReferenceType>(selectorName + "." + referenceName, std::move(resolver));
}

}  // namespace corvane::model

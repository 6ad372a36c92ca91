#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/Utf.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/CharSequence.h"
#include "model/structure/ObjectSeq.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/Content.h"
#include "model/values/FunctionValue.h"
#include "model/values/StringValue.h"

namespace corvane::testing {

// A callback written in C++, as a script function would be called: declared parameters (names,
// optional defaults), arguments fitted to them by the call path of function values, then the
// body. It counts its calls.
class NativeCallback final : public model::BaseFunctionValue {
 public:
  using Body = std::function<model::ValueRef(const model::Arguments&, model::EvaluationContext&)>;

  // Parameters named by names; defaults[i], when given and not null, is parameter i's default.
  NativeCallback(std::vector<std::string> names, Body body, std::vector<model::ValueRef> defaults = {})
      : body_(std::move(body)) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const model::ValueRef def = i < defaults.size() ? defaults[i] : nullptr;
      parameters_.push_back(model::FunctionParameter{names[i], model::RuntimeTypes::ref(model::TypeKind::Any),
                                                     def ? model::ValueProvider::constant(def) : nullptr, false});
      if (!def) ++required_;
    }
  }
  static Ref<const NativeCallback> make(std::vector<std::string> names, Body body,
                                        std::vector<model::ValueRef> defaults = {}) {
    return makeRef<const NativeCallback>(std::move(names), std::move(body), std::move(defaults));
  }
  // A callback that declares itself pure (model::FunctionValue::isPure): the body must be.
  static Ref<const NativeCallback> makePure(std::vector<std::string> names, Body body) {
    auto callback = makeRef<NativeCallback>(std::move(names), std::move(body));
    callback->pure_ = true;
    return callback;
  }

  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }
  std::int32_t maxParams() const override { return static_cast<std::int32_t>(parameters_.size()); }
  std::int32_t minParams() const override { return required_; }
  const std::vector<model::FunctionParameter>& parameters() const override { return parameters_; }
  model::ValueRef doCall(const model::Arguments& arguments, model::EvaluationContext& ctx) const override {
    ++calls_;
    return body_(arguments, ctx);
  }
  model::ValueRef doCallInline(const model::Arguments& arguments, model::EvaluationContext& ctx) const override {
    return doCall(arguments, ctx);
  }
  bool isPure(model::EvaluationContext&) const override { return pure_; }
  int calls() const noexcept { return calls_.load(); }

 private:
  std::vector<model::FunctionParameter> parameters_;
  std::int32_t required_ = 0;
  Body body_;
  bool pure_ = false;
  mutable std::atomic<int> calls_{0};
};

// The text of a value for expectations: arrays "[a, b]", objects "{k: v}", strings in double
// quotes, null, booleans and numbers as written; other kinds by their own text. Reads the value.
inline std::string valueText(const model::ValueRef& value, model::EvaluationContext& ctx) {
  const model::Content content = value->evaluate(ctx);
  if (content.isAbsent()) return "null";
  if (content.is<model::ArraySeqRef>()) {
    std::string out = "[";
    const model::ValueIteratorRef items = content.as<model::ArraySeqRef>()->toIterator();
    for (bool first = true; items->hasNext(); first = false) out += (first ? "" : ", ") + valueText(items->next(), ctx);
    return out + "]";
  }
  if (content.is<model::ObjectSeqRef>()) {
    std::string out = "{";
    const model::PairIteratorRef pairs = content.as<model::ObjectSeqRef>()->toIterator(ctx);
    for (bool first = true; pairs->hasNext(); first = false) {
      const model::KeyValuePair pair = pairs->next();
      out += (first ? "" : ", ") + core::toUtf8(model::ObjectSeq::nameOf(*pair.key(), ctx).name()) + ": " +
             valueText(pair.value(), ctx);
    }
    return out + "}";
  }
  if (content.is<model::TextRef>()) return "\"" + content.asText()->toUtf8() + "\"";
  if (content.is<bool>()) return content.asBoolean() ? "true" : "false";
  if (content.is<model::Number>()) return content.asNumber().toString();
  return value->toString();
}

}  // namespace corvane::testing

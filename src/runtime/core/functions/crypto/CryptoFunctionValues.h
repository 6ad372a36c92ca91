#pragma once

// hashWith(content, algorithm = "SHA-1") and HMACBinary(secret, content, algorithm = "HmacSHA1")
// of cv::Crypto, on libcrypto's digests by name (MD2 the engine's own).

#include "core/functions/BaseTernaryFunctionValue.h"
#include "runtime/core/functions/BuiltInShapes.h"

namespace corvane::runtime {

// The digest of the content as an in-memory binary. Names: "MD2" (the engine's own), "MD5", "SHA-1" ("SHA1", "SHA"), "SHA-224" to "SHA-512", "SHA-512/224", "SHA-512/256" and
// "SHA3-224" to "SHA3-512". The content is digested as it is read; an unknown name fails with
// UnknownAlgorithmException at the algorithm argument, but only once the content was read.
class HashFunctionValue final : public UnlocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Binary, TypeKind::String>> {
 public:
  HashFunctionValue();
  static const Ref<const HashFunctionValue>& instance() { return sharedInstance<HashFunctionValue>(); }
  core::DefaultValue rightDefaultValue() const override { return default_; }
  ValueRef doExecute(const ValueRef& content, const ValueRef& algorithm, EvaluationContext& ctx) const override;

 private:
  core::DefaultValue default_;
};

// The HMAC of the content under the secret: "Hmac" and a digest name without its hyphen
// ("HmacSHA256", "HmacSHA512/224", "HmacSHA3-256"). Both binaries are read first; then an empty
// secret fails with IllegalHMACArgumentException "Empty key" (before the name is looked at) and an
// unknown name with UnknownAlgorithmException at the algorithm argument.
class HMACFunctionValue final : public UnlocatedBuiltIn<core::BaseTernaryFunctionValue> {
 public:
  HMACFunctionValue();
  static const Ref<const HMACFunctionValue>& instance() { return sharedInstance<HMACFunctionValue>(); }
  TypeRef First() const override { return model::RuntimeTypes::ref(TypeKind::Binary); }
  TypeRef Second() const override { return model::RuntimeTypes::ref(TypeKind::Binary); }
  TypeRef Third() const override { return model::RuntimeTypes::ref(TypeKind::String); }
  core::DefaultValue thirdDefaultValue() const override { return default_; }
  ValueRef doExecute(const ValueRef& secret, const ValueRef& content, const ValueRef& algorithm,
                     EvaluationContext& ctx) const override;

 private:
  core::DefaultValue default_;
};

}  // namespace corvane::runtime

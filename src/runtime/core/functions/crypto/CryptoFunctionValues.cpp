/*
 * Computes message digests and HMACs over binaries that are streamed chunk by chunk. Algorithm
 * names go through two fixed tables to libcrypto names, and libcrypto is reached only through
 * function pointers that are resolved once and shared by later calls. Both doExecute methods set
 * up their context before reading the content and feed it from the readBinary sink. They hold back
 * the unknown-name error until the content has been read, so a null digest means "read on, then
 * fail". MD2 takes a separate path through Md2Digest.
 */
#include "runtime/core/functions/crypto/CryptoFunctionValues.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "core/Utf.h"
#include "core/exception/ValueContentExceptions.h"
#include "core/io/BinaryStreams.h"
#include "core/io/SeekableStream.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/values/BinaryValue.h"
#include "model/values/StringValue.h"
#include "module/reader/TimeLimitPoll.h"
#include "parser/exception/CorvRuntimeException.h"
#include "platform/library/OpenedLibrary.h"
#include "runtime/core/functions/crypto/Md2.h"

namespace corvane::runtime {

namespace {

// One accepted name and the name to fetch it by. Several names may share a digest: "SHA-1", "SHA1"
// and "SHA" all fetch "SHA1".
struct DigestName {
  std::string_view name;
  const char* libcryptoName;
};

// The accepted names, exactly as written. MD2 is the engine's own (no libcrypto name).
constexpr DigestName kDigests[] = {
    {"MD2", nullptr},         {"MD5", "MD5"},           {"SHA-1", "SHA1"},         {"SHA1", "SHA1"},
    {"SHA", "SHA1"},          {"SHA-224", "SHA224"},    {"SHA-256", "SHA256"},     {"SHA-384", "SHA384"},
    {"SHA-512", "SHA512"},    {"SHA-512/224", "SHA512-224"}, {"SHA-512/256", "SHA512-256"},
    {"SHA3-224", "SHA3-224"}, {"SHA3-256", "SHA3-256"}, {"SHA3-384", "SHA3-384"}, {"SHA3-512", "SHA3-512"},
};

// The HMAC names: "Hmac" and the digest's name without the hyphen after "SHA".
constexpr DigestName kMacs[] = {
    {"HmacMD5", "MD5"},           {"HmacSHA1", "SHA1"},         {"HmacSHA224", "SHA224"},
    {"HmacSHA256", "SHA256"},     {"HmacSHA384", "SHA384"},     {"HmacSHA512", "SHA512"},
    {"HmacSHA512/224", "SHA512-224"}, {"HmacSHA512/256", "SHA512-256"}, {"HmacSHA3-224", "SHA3-224"},
    {"HmacSHA3-256", "SHA3-256"}, {"HmacSHA3-384", "SHA3-384"}, {"HmacSHA3-512", "SHA3-512"},
};

// libcrypto, opened on the first digest or MAC rather than linked: most runs take none, and the
// dynamic loader would relocate it for every process (about a tenth of an empty run's start-up).
struct LibCrypto {
// The one list of libcrypto functions used here. It is expanded twice, first into pointer members
// and then into the lookups that fill them, so a function called through libcrypto() has to be
// listed here.
#define CORVANE_CRYPTO_FUNCTIONS(X) \
  X(OSSL_LIB_CTX_new) \
  X(OSSL_PROVIDER_load) \
  X(EVP_MD_fetch) \
  X(EVP_MD_free) \
  X(EVP_MD_CTX_new) \
  X(EVP_MD_CTX_free) \
  X(EVP_DigestInit_ex2) \
  X(EVP_DigestUpdate) \
  X(EVP_DigestFinal_ex) \
  X(EVP_MAC_fetch) \
  X(EVP_MAC_CTX_new) \
  X(EVP_MAC_free) \
  X(EVP_MAC_CTX_free) \
  X(EVP_MD_get0_name) \
  X(OSSL_PARAM_construct_utf8_string) \
  X(OSSL_PARAM_construct_end) \
  X(EVP_MAC_init) \
  X(EVP_MAC_update) \
  X(EVP_MAC_final)
// decltype takes the signature from the OpenSSL headers without evaluating the name, so no
// link-time reference to libcrypto arises.
#define CORVANE_CRYPTO_POINTER(name) decltype(&::name) name = nullptr;
  CORVANE_CRYPTO_FUNCTIONS(CORVANE_CRYPTO_POINTER)
#undef CORVANE_CRYPTO_POINTER
  std::string failure;
};

const LibCrypto& libcrypto() {
  // The static makes loading happen once, even with several threads arriving together. A failure
  // is stored rather than thrown in the initializer, because a throw there would leave the static
  // unset and repeat the load on the next call.
  static const LibCrypto* const loaded = [] {
    auto* made = new LibCrypto;
    platform::OpenedLibrary library(CORVANE_LIBCRYPTO_SONAME, CORVANE_LIBCRYPTO_PACKAGE);
#define CORVANE_CRYPTO_RESOLVE(name) made->name = library.resolve<decltype(&::name)>(#name);
    CORVANE_CRYPTO_FUNCTIONS(CORVANE_CRYPTO_RESOLVE)
#undef CORVANE_CRYPTO_RESOLVE
#undef CORVANE_CRYPTO_FUNCTIONS
    made->failure = library.failure();
    return made;
  }();
  // Checked on each call, so after a failed load later callers get the same exception instead of
  // calling a null pointer.
  if (!loaded->failure.empty())
    throw parser::CorvRuntimeException("The cryptographic library could not be loaded: " + loaded->failure,
                                       parser::UnknownLocation::ref());
  return *loaded;
}

// The noexcept holds although libcrypto() can throw: unique_ptr skips the deleter for null, and a
// non-null EVP_MD exists only once the library has loaded.
struct MdFree {
  void operator()(EVP_MD* md) const noexcept { libcrypto().EVP_MD_free(md); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const noexcept { libcrypto().EVP_MD_CTX_free(ctx); }
};
using Md = std::unique_ptr<EVP_MD, MdFree>;

// A library context with the default provider; made once, never freed.
OSSL_LIB_CTX* digestLibrary() {
  // A context of its own keeps these fetches independent of how the process-wide OpenSSL context
  // is configured.
  static OSSL_LIB_CTX* const library = [] {
    OSSL_LIB_CTX* made = libcrypto().OSSL_LIB_CTX_new();
    libcrypto().OSSL_PROVIDER_load(made, "default");
    return made;
  }();
  return library;
}

// Compares exactly, case included: "sha-256" finds nothing. The result points into the static
// table, or is null for an unknown name.
template <std::size_t N>
const DigestName* find(const DigestName (&table)[N], std::string_view name) {
  for (const DigestName& entry : table) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// Null both for a missing entry and for a digest the provider does not offer, so callers report
// the two alike. A missing entry returns without loading libcrypto. The MD2 entry must not get
// here, since it has no name to fetch.
Md fetch(const DigestName* entry) {
  return entry ? Md(libcrypto().EVP_MD_fetch(digestLibrary(), entry->libcryptoName, nullptr)) : nullptr;
}

std::string textOf(const ValueRef& value, EvaluationContext& ctx) {
  return core::toUtf8(value->evaluate(ctx).asText()->text());
}

// Hands every byte of the binary to the sink, chunk by chunk, without closing its stream; the bytes
// count against the run's time limit.
template <class Sink>
void readBinary(const ValueRef& binary, EvaluationContext& ctx, Sink&& sink) {
  const model::BinaryRef stream = binary->evaluate(ctx).as<model::BinaryRef>();
  core::MemoryService& memory = *ctx.serviceManager().memoryService();
  std::vector<std::uint8_t> scratch = memory.newByteArray("Crypto.read", memory.byteArrayBuffer());
  // An empty buffer could never receive a byte, and a read of 0 would pass for the end of the
  // stream.
  if (scratch.empty()) scratch.resize(8192);
  module::TimeLimitPoll timeLimit(ctx);
  for (;;) {
    const std::int64_t n = stream->read(scratch);
    if (n <= 0) return;
    // The span views the scratch buffer, which the next read overwrites, so a sink must consume or
    // copy the bytes before it returns.
    sink(std::span<const std::uint8_t>(scratch.data(), static_cast<std::size_t>(n)));
    timeLimit.count(n);
  }
}

// Copies the bytes into a shared vector, so callers can pass a buffer on their stack.
ValueRef bytesValue(const unsigned char* bytes, std::size_t size) {
  return model::BinaryValues::apply(std::make_shared<const std::vector<std::uint8_t>>(bytes, bytes + size));
}

[[noreturn]] void failDigest() { throw parser::CorvRuntimeException("The digest computation failed", parser::UnknownLocation::ref()); }

[[noreturn]] void failMac() {
  throw core::IllegalHMACArgumentException(parser::UnknownLocation::ref(), "The HMAC computation failed");
}

}  // namespace

HashFunctionValue::HashFunctionValue() : default_(model::ValueProvider::constant(model::StringValue::fromUtf8("SHA-1"))) {}

ValueRef HashFunctionValue::doExecute(const ValueRef& content, const ValueRef& algorithm, EvaluationContext& ctx) const {
  const std::string name = textOf(algorithm, ctx);
  const DigestName* entry = find(kDigests, name);
  // MD2 is finished here without touching libcrypto, so it works even where that library cannot be
  // loaded.
  if (entry && !entry->libcryptoName) {
    Md2Digest md2;
    readBinary(content, ctx, [&](std::span<const std::uint8_t> chunk) { md2.update(chunk); });
    const auto digest = md2.digest();
    return bytesValue(digest.data(), digest.size());
  }
  const Md md = fetch(entry);
  // For an unknown name no context is made and digest stays null; the sink below then drops the
  // bytes it is given.
  const std::unique_ptr<EVP_MD_CTX, MdCtxFree> digest(md ? libcrypto().EVP_MD_CTX_new() : nullptr);
  if (md && (!digest || libcrypto().EVP_DigestInit_ex2(digest.get(), md.get(), nullptr) != 1)) failDigest();
  // Read in full first: a failing read is reported before an unknown name.
  readBinary(content, ctx, [&](std::span<const std::uint8_t> chunk) {
    if (digest && libcrypto().EVP_DigestUpdate(digest.get(), chunk.data(), chunk.size()) != 1) failDigest();
  });
  if (!md) throw core::UnknownAlgorithmException(algorithm->location(), name + " MessageDigest not available");
  // Sized for the largest digest; the final call sets size to the bytes really written, such as 32
  // for SHA-256.
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (libcrypto().EVP_DigestFinal_ex(digest.get(), out, &size) != 1) failDigest();
  return bytesValue(out, size);
}

HMACFunctionValue::HMACFunctionValue()
    : default_(model::ValueProvider::constant(model::StringValue::fromUtf8("HmacSHA1"))) {}

// Works in a fixed order: secret, algorithm name, MAC set-up, content, then the checks on key and
// name. The order decides which error is seen when several arguments are bad.
ValueRef HMACFunctionValue::doExecute(const ValueRef& secret, const ValueRef& content, const ValueRef& algorithm,
                                      EvaluationContext& ctx) const {
  // The key is gathered whole because EVP_MAC_init takes it as one contiguous range.
  std::vector<std::uint8_t> key;
  readBinary(secret, ctx, [&](std::span<const std::uint8_t> chunk) { key.insert(key.end(), chunk.begin(), chunk.end()); });
  const std::string name = textOf(algorithm, ctx);
  // An empty key skips the lookup, leaving md and mac null, so the content is still read before
  // "Empty key" is thrown.
  const Md md = key.empty() ? nullptr : fetch(find(kMacs, name));
  struct MacFree {
    void operator()(EVP_MAC_CTX* mac) const noexcept { libcrypto().EVP_MAC_CTX_free(mac); }
  };
  std::unique_ptr<EVP_MAC_CTX, MacFree> mac;
  if (md) {
    EVP_MAC* hmac = libcrypto().EVP_MAC_fetch(digestLibrary(), "HMAC", nullptr);
    mac.reset(hmac ? libcrypto().EVP_MAC_CTX_new(hmac) : nullptr);
    // The MAC context keeps its own reference to the algorithm, so this one can be dropped at
    // once. Freeing null does nothing.
    libcrypto().EVP_MAC_free(hmac);
    // Tells HMAC which digest to use. Length 0 lets OpenSSL measure the string, and the end marker
    // must close the array. The name belongs to md, which therefore has to outlive the init call;
    // the cast only satisfies the parameter type.
    OSSL_PARAM params[] = {
        libcrypto().OSSL_PARAM_construct_utf8_string("digest", const_cast<char*>(libcrypto().EVP_MD_get0_name(md.get())), 0),
        libcrypto().OSSL_PARAM_construct_end()};
    if (!mac || libcrypto().EVP_MAC_init(mac.get(), key.data(), key.size(), params) != 1) failMac();
  }
  // Read in full first: a failing read is reported before the key and the name.
  readBinary(content, ctx, [&](std::span<const std::uint8_t> chunk) {
    if (mac && libcrypto().EVP_MAC_update(mac.get(), chunk.data(), chunk.size()) != 1) failMac();
  });
  if (key.empty()) throw core::IllegalHMACArgumentException(parser::UnknownLocation::ref(), "Empty key");
  if (!md) throw core::UnknownAlgorithmException(algorithm->location(), "Algorithm " + name + " not available");
  unsigned char out[EVP_MAX_MD_SIZE];
  std::size_t size = 0;
  if (libcrypto().EVP_MAC_final(mac.get(), out, &size, sizeof out) != 1) failMac();
  return bytesValue(out, size);
}

}  // namespace corvane::runtime

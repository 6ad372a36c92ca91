/*
 * Makes the resources a module loader works with: text held in memory, pre-compiled bytes beside
 * their source, and text fetched on first use. Objects come from the static make functions, and
 * CorvResourceFactory drains a stream before calling them. A binary resource leans on its source
 * for text, name and part of its equality and hash, so that source must not be null. Lazy
 * resources keep the base class's identity equality, so comparing or hashing them loads nothing.
 */
#include "sdk/CorvResource.h"

#include <array>
#include <functional>
#include <span>

#include "core/ClassIdentity.h"

namespace corvane::sdk {
namespace {

// Reads until read() returns a negative count; a count of 0 adds nothing and the loop goes on.
// Closer swallows what close() throws, since an exception leaving its destructor would end the
// process.
std::vector<std::uint8_t> readAll(core::InputStream& stream) {
  struct Closer {
    core::InputStream& stream;
    ~Closer() {
      try {
        stream.close();
      } catch (...) {
      }
    }
  } closer{stream};
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 8192> chunk;
  for (;;) {
    const std::int64_t n = stream.read(std::span<std::uint8_t>(chunk));
    if (n < 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
  }
  return bytes;
}

}  // namespace

std::size_t CorvResource::hashCode() const { return std::hash<const void*>()(this); }

Ref<const DefaultCorvResource> DefaultCorvResource::make(std::string url, std::string content) {
  return Ref<const DefaultCorvResource>(new DefaultCorvResource(std::move(url), std::move(content)));
}

bool DefaultCorvResource::equals(const CorvResource& other) const {
  const auto* o = core::sameClass<DefaultCorvResource>(other);
  return o && o->url_ == url_ && o->content_ == content_;
}

std::size_t DefaultCorvResource::hashCode() const {
  return std::hash<std::string>()(url_) * 31 + std::hash<std::string>()(content_);
}

std::string DefaultCorvResource::toString() const { return "DefaultCorvResource(" + url_ + "," + content_ + ")"; }

Ref<const BinaryCorvResource> BinaryCorvResource::make(BinaryContent binaryContent, CorvResourceRef source) {
  // The span is taken before binaryContent is moved from. It stays valid because moving the
  // pointer leaves the vector where it is; null content gives an empty span.
  std::span<const std::uint8_t> bytes = binaryContent ? std::span<const std::uint8_t>(*binaryContent)
                                                      : std::span<const std::uint8_t>();
  return Ref<const BinaryCorvResource>(new BinaryCorvResource(std::move(binaryContent), bytes, std::move(source)));
}

Ref<const BinaryCorvResource> BinaryCorvResource::viewing(std::span<const std::uint8_t> lasting, CorvResourceRef source) {
  return Ref<const BinaryCorvResource>(new BinaryCorvResource(nullptr, lasting, std::move(source)));
}

bool BinaryCorvResource::equals(const CorvResource& other) const {
  const auto* o = core::sameClass<BinaryCorvResource>(other);
  return o && o->binaryContent_ == binaryContent_ && o->bytes_.data() == bytes_.data() &&
         o->bytes_.size() == bytes_.size() && o->source_->equals(*source_);
}

std::size_t BinaryCorvResource::hashCode() const {
  return std::hash<const void*>()(bytes_.data()) * 31 + source_->hashCode();
}

Ref<const LazyCorvResource> LazyCorvResource::make(std::string url, Provider provider) {
  return Ref<const LazyCorvResource>(new LazyCorvResource(std::move(url), std::move(provider)));
}

const std::string& LazyCorvResource::content() const {
  // The acquire load pairs with the release store below: a thread that sees true also sees
  // resolved_ and skips the lock. The second test stops a thread that waited for the lock from
  // running the provider again.
  if (!resolvedFlag_.load(std::memory_order_acquire)) {
    std::lock_guard guard(mutex_);
    if (!resolvedFlag_.load(std::memory_order_relaxed)) {
      resolved_ = provider_();
      // Set after resolved_ is assigned: a throw from provider_() leaves the flag false and the
      // provider in place for the next call.
      resolvedFlag_.store(true, std::memory_order_release);
      provider_ = nullptr;  // what it captured can go
    }
  }
  return resolved_->content();
}

Ref<const DefaultCorvResource> CorvResourceFactory::fromInputStream(std::string url, core::InputStream& stream) {
  std::vector<std::uint8_t> bytes = readAll(stream);
  return DefaultCorvResource::make(std::move(url), std::string(bytes.begin(), bytes.end()));
}

Ref<const BinaryCorvResource> CorvResourceFactory::fromBinaryInputStream(core::InputStream& stream,
                                                                         CorvResourceRef source) {
  return BinaryCorvResource::make(std::make_shared<const std::vector<std::uint8_t>>(readAll(stream)),
                                  std::move(source));
}

Ref<const LazyCorvResource> CorvResourceFactory::lazyCorvResource(std::string url,
                                                                  LazyCorvResource::Provider provider) {
  return LazyCorvResource::make(std::move(url), std::move(provider));
}

}  // namespace corvane::sdk

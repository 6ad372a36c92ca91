#pragma once

// What a resolver hands to a module loader: the source text of a script or module with the name
// it is known by, or the pre-compiled bytes of a module with the resource of its source.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "core/io/InputStream.h"

namespace corvane::sdk {

class CorvResource : public core::RefCounted {
 public:
  // The whole source text (UTF-8; the parser input replaces malformed sequences).
  virtual const std::string& content() const = 0;
  // Where the text came from, or any name its creator chose.
  virtual const std::string& url() const = 0;
  virtual bool equals(const CorvResource& other) const { return this == &other; }
  virtual std::size_t hashCode() const;
};

using CorvResourceRef = Ref<const CorvResource>;

// A text under a URL; compares by both.
class DefaultCorvResource final : public CorvResource {
 public:
  static Ref<const DefaultCorvResource> make(std::string url, std::string content);
  const std::string& content() const override { return content_; }
  const std::string& url() const override { return url_; }
  bool equals(const CorvResource& other) const override;
  std::size_t hashCode() const override;
  // "DefaultCorvResource(url,content)".
  std::string toString() const;

 private:
  DefaultCorvResource(std::string url, std::string content) : url_(std::move(url)), content_(std::move(content)) {}
  std::string url_;
  std::string content_;
};

using BinaryContent = std::shared_ptr<const std::vector<std::uint8_t>>;

// The pre-compiled form of a module beside the resource of its source: named, and excerpted in
// messages, after the source. Its bytes are owned, or viewed where they last as long as the
// process (the engine's embedded table). Equal when the bytes are the same buffer and the sources
// are equal.
class BinaryCorvResource final : public CorvResource {
 public:
  static Ref<const BinaryCorvResource> make(BinaryContent binaryContent, CorvResourceRef sourceCorvResource);
  static Ref<const BinaryCorvResource> viewing(std::span<const std::uint8_t> lasting, CorvResourceRef sourceCorvResource);
  std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }
  const CorvResourceRef& sourceCorvResource() const noexcept { return source_; }
  const std::string& content() const override { return source_->content(); }
  const std::string& url() const override { return source_->url(); }
  bool equals(const CorvResource& other) const override;
  std::size_t hashCode() const override;

 private:
  BinaryCorvResource(BinaryContent binaryContent, std::span<const std::uint8_t> bytes, CorvResourceRef source)
      : binaryContent_(std::move(binaryContent)), bytes_(bytes), source_(std::move(source)) {}
  BinaryContent binaryContent_;
  std::span<const std::uint8_t> bytes_;
  CorvResourceRef source_;
};

// A resource whose text is read on the first content(): the provider runs at most once however
// many threads ask (a failing provider is tried again next time). url() never calls it.
class LazyCorvResource final : public CorvResource {
 public:
  using Provider = std::function<CorvResourceRef()>;
  static Ref<const LazyCorvResource> make(std::string url, Provider provider);
  const std::string& content() const override;
  const std::string& url() const override { return url_; }
  bool isResolved() const noexcept { return resolvedFlag_.load(std::memory_order_acquire); }

 private:
  LazyCorvResource(std::string url, Provider provider) : url_(std::move(url)), provider_(std::move(provider)) {}
  std::string url_;
  mutable std::mutex mutex_;
  mutable Provider provider_;
  mutable CorvResourceRef resolved_;
  mutable std::atomic<bool> resolvedFlag_{false};
};

// Builds resources from byte streams; each closes its stream, also when reading fails.
struct CorvResourceFactory {
  static Ref<const DefaultCorvResource> fromInputStream(std::string url, core::InputStream& stream);
  static Ref<const BinaryCorvResource> fromBinaryInputStream(core::InputStream& stream, CorvResourceRef source);
  static Ref<const LazyCorvResource> lazyCorvResource(std::string url, LazyCorvResource::Provider provider);
};

}  // namespace corvane::sdk

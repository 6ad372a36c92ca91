#pragma once

#include <string>
#include <vector>

#include "core/Ref.h"

namespace corvane::module {
class SourceProvider;
}
namespace corvane::parser {
class LocationCapable;
}
namespace corvane::platform {
class Charset;
}

namespace corvane::model {

// Turns a URL into an open byte source with the given charset.
class UrlSourceProviderResolverService : public RefCounted {
 public:
  // Fails with InvalidUrlException when no handler takes the URL, InvalidLocationException for a
  // missing engine resource, ReadProtocolException for any other failure; all at the locatable's
  // location.
  virtual Ref<module::SourceProvider> resolveResource(const std::string& url, const parser::LocationCapable& locatable,
                                                      const platform::Charset& charset) const = 0;
};

class ReadFunctionProtocolHandler {
 public:
  virtual ~ReadFunctionProtocolHandler() = default;
  virtual Ref<module::SourceProvider> createSourceProvider(const std::string& url,
                                                           const parser::LocationCapable& locatable,
                                                           const platform::Charset& charset) const = 0;
  // Never fails.
  virtual bool handles(const std::string& url) const = 0;
};

// The first handler that takes the URL builds its source.
class ProtocolUrlSourceProviderResolverService : public UrlSourceProviderResolverService {
 public:
  explicit ProtocolUrlSourceProviderResolverService(std::vector<const ReadFunctionProtocolHandler*> handlers)
      : handlers_(std::move(handlers)) {}
  Ref<module::SourceProvider> resolveResource(const std::string& url, const parser::LocationCapable& locatable,
                                              const platform::Charset& charset) const override;

 private:
  std::vector<const ReadFunctionProtocolHandler*> handlers_;
};

// The engine's compiled-in resources as "classpath://path". The path is normalised first (leading
// and repeated slashes and "." segments dropped, ".." resolved); one that climbs above the root
// names no resource.
class ClasspathProtocolHandler final : public ReadFunctionProtocolHandler {
 public:
  static const ClasspathProtocolHandler& instance();
  Ref<module::SourceProvider> createSourceProvider(const std::string& url, const parser::LocationCapable& locatable,
                                                   const platform::Charset& charset) const override;
  bool handles(const std::string& url) const override;
};

// Absolute URLs of the schemes the engine opens: "file" (a local file) and "resource" (the
// compiled-in resources). No network scheme is handled.
class UrlProtocolHandler final : public ReadFunctionProtocolHandler {
 public:
  static const UrlProtocolHandler& instance();
  Ref<module::SourceProvider> createSourceProvider(const std::string& url, const parser::LocationCapable& locatable,
                                                   const platform::Charset& charset) const override;
  bool handles(const std::string& url) const override;
};

// The resource handler, then the URL handler.
class DefaultUrlSourceProviderResolverService final : public ProtocolUrlSourceProviderResolverService {
 public:
  static const Ref<DefaultUrlSourceProviderResolverService>& instance();

 private:
  DefaultUrlSourceProviderResolverService();
};

}  // namespace corvane::model

/*
 * Opens the bytes behind a URL. The resolver asks its handlers in order, and the first that
 * accepts the URL builds the source: from a compiled-in resource, or from a local file. A
 * handler's createSourceProvider counts on its handles having accepted the URL, since it cuts off
 * a prefix or reads a scheme without testing again. Failures that already carry a location pass
 * through the resolver, and other standard exceptions except memory exhaustion are wrapped with
 * the URL and the location.
 */
#include "model/service/UrlSourceProviderResolverService.h"

#include <cerrno>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "core/EngineResources.h"
#include "core/Immortal.h"
#include "core/Utf.h"
#include "core/exception/DataFormatExceptions.h"
#include "core/io/ByteArraySeekableStream.h"
#include "module/reader/SourceProvider.h"
#include "parser/exception/CorvException.h"
#include "parser/exception/LocatableException.h"
#include "platform/uri/Uri.h"

namespace corvane::model {

namespace {

constexpr std::string_view kClasspath = "classpath://";

// The resolver puts the thrown class's name into its error text, so renaming this class changes
// what users read.
class FileNotFoundException final : public core::IOException {
 public:
  using IOException::IOException;
};

// A local file read forwards; closed once.
class FileInputStream final : public core::InputStream {
 public:
  explicit FileInputStream(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
    if (!file_) {
      // errno is saved first, because building the text may change it.
      const int error = errno;
      const std::string text = path + " (" + std::strerror(error) + ")";
      if (error == ENOENT || error == ENOTDIR) throw FileNotFoundException(text);
      throw core::IOException(text);
    }
  }
  ~FileInputStream() override { close(); }
  int read() override {
    std::uint8_t byte;
    // A byte is answered as 0 to 255, so 0xFF gives 255 and can't be mistaken for the end, -1.
    return read(std::span(&byte, 1)) == 1 ? byte : -1;
  }
  std::int64_t read(std::span<std::uint8_t> into) override {
    // An empty span must not reach fread, whose 0 would be taken for the end of the file.
    if (into.empty()) return 0;
    if (!file_) throw core::IOException("Stream Closed");
    const std::size_t n = std::fread(into.data(), 1, into.size(), file_);
    // A short read is answered as it is; the end and an error are told apart only when no byte
    // came.
    if (n == 0) {
      if (std::ferror(file_)) throw core::IOException(std::strerror(errno));
      return -1;
    }
    return static_cast<std::int64_t>(n);
  }
  void close() override {
    if (file_) std::fclose(file_);
    // Makes a second close do nothing and a later read fail as closed.
    file_ = nullptr;
  }

 private:
  std::FILE* file_;
};

// The stream is opened for the one read.
Ref<module::SourceProvider> providerOf(Ref<core::InputStream> stream, const platform::Charset& charset) {
  auto provider = makeRef<module::InputStreamSourceProvider>(std::move(stream), charset, std::nullopt);
  provider->ownStream();
  return provider;
}

// The path of an engine resource with "." and empty segments dropped and ".." taking away the
// segment before it; nothing for a path that climbs above the root of the resources.
std::optional<std::string> normalizedResourcePath(std::string_view path) {
  // "a/./b/../c" collects a, then b, drops b at "..", adds c and gives "a/c". "a/../../b" finds no
  // segment left at the second ".." and gives nothing.
  std::vector<std::string_view> segments;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (segments.empty()) return std::nullopt;
      segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string normalized;
  for (const std::string_view segment : segments) {
    if (!normalized.empty()) normalized += '/';
    normalized += segment;
  }
  return normalized;
}

// Null stands for both a path above the root and an unknown resource; each caller picks its own
// exception.
Ref<core::InputStream> openEngineResource(std::string_view given) {
  const std::optional<std::string> path = normalizedResourcePath(given);
  if (!path) return nullptr;
  std::optional<std::span<const std::uint8_t>> bytes = core::EngineResources::find(*path);
  if (!bytes) return nullptr;
  return makeRef<core::ByteArraySeekableStream>(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
}

// RFC 2396 escaped octets of a path, decoded as UTF-8 bytes.
std::string unescape(const std::string& text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "%20" gives 2 * 16 + 0 = 32, a space. A "%" without two hex digits after it, as in "100%" or
    // "%4G", stays as text. The output isn't scanned again, so "%2541" becomes "%41".
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// A text that doesn't parse and a relative URI both give nothing, so handles can simply answer
// false.
std::optional<platform::Uri> absoluteUri(const std::string& url) {
  try {
    platform::Uri uri = platform::Uri::parse(core::toUtf16(url));
    if (!uri.isAbsolute()) return std::nullopt;
    return uri;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The URI must have a scheme, which an absolute one does. Lowering it lets "FILE:" match "file".
std::string lowerScheme(const platform::Uri& uri) {
  std::string scheme = core::toUtf8(*uri.scheme());
  // tolower is undefined for negative values other than EOF, hence the unsigned char.
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme;
}

}  // namespace

Ref<module::SourceProvider> ProtocolUrlSourceProviderResolverService::resolveResource(
    const std::string& url, const parser::LocationCapable& locatable, const platform::Charset& charset) const {
  const ReadFunctionProtocolHandler* handler = nullptr;
  for (const ReadFunctionProtocolHandler* candidate : handlers_) {
    if (candidate->handles(url)) {
      handler = candidate;
      break;
    }
  }
  // An "http" URL ends here when only the two default handlers are installed.
  if (!handler) throw core::InvalidUrlException(locatable.location(), url);
  try {
    return handler->createSourceProvider(url, locatable, charset);
  } catch (const parser::LocatableException&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // typeid sees the class actually thrown, so a missing file is reported by its own class name
    // and not as a general exception. An empty message is written as "null".
    const std::string message = e.what();
    // The class's name for a text, not a class test.
    throw core::ReadProtocolException(url, parser::simpleClassName(typeid(e)) + " " + (message.empty() ? "null" : message),
                                      locatable.location());
  }
}

const ClasspathProtocolHandler& ClasspathProtocolHandler::instance() {
  static const ClasspathProtocolHandler handler;
  return handler;
}

bool ClasspathProtocolHandler::handles(const std::string& url) const { return url.starts_with(kClasspath); }

Ref<module::SourceProvider> ClasspathProtocolHandler::createSourceProvider(const std::string& url,
                                                                         const parser::LocationCapable& locatable,
                                                                         const platform::Charset& charset) const {
  const std::string given = url.substr(kClasspath.size());
  Ref<core::InputStream> stream = openEngineResource(given);
  if (!stream) throw core::InvalidLocationException(locatable.location(), given);
  return providerOf(std::move(stream), charset);
}

const UrlProtocolHandler& UrlProtocolHandler::instance() {
  static const UrlProtocolHandler handler;
  return handler;
}

bool UrlProtocolHandler::handles(const std::string& url) const {
  const std::optional<platform::Uri> uri = absoluteUri(url);
  if (!uri) return false;
  const std::string scheme = lowerScheme(*uri);
  return scheme == "file" || scheme == "resource";
}

Ref<module::SourceProvider> UrlProtocolHandler::createSourceProvider(const std::string& url,
                                                                    const parser::LocationCapable&,
                                                                    const platform::Charset& charset) const {
  const platform::Uri uri = platform::Uri::parse(core::toUtf16(url));
  // Unescaping comes after parsing, so "%3F" becomes a question mark in the file name and doesn't
  // start a query. A URI without a path gives its scheme-specific part instead.
  const std::string path = unescape(core::toUtf8(uri.path().value_or(uri.schemeSpecificPart().value_or(u""))));
  if (lowerScheme(uri) == "resource") {
    // The path is already unescaped when it is normalised, so "%2E%2E" counts as "..".
    Ref<core::InputStream> stream = openEngineResource(path);
    if (!stream) throw FileNotFoundException(url);
    return providerOf(std::move(stream), charset);
  }
  if (uri.host() && !uri.host()->empty() && *uri.host() != u"localhost") {
    throw core::IOException("Remote file URLs are not supported: " + url);
  }
  // The file is opened here, so a missing one fails while the URL is being resolved and not at the
  // first read.
  return providerOf(makeRef<FileInputStream>(path), charset);
}

// The list holds plain pointers, so the handlers must outlive the service; both are function-local
// statics.
DefaultUrlSourceProviderResolverService::DefaultUrlSourceProviderResolverService()
    : ProtocolUrlSourceProviderResolverService({&ClasspathProtocolHandler::instance(), &UrlProtocolHandler::instance()}) {}

const Ref<DefaultUrlSourceProviderResolverService>& DefaultUrlSourceProviderResolverService::instance() {
  static const Ref<DefaultUrlSourceProviderResolverService> service =
      core::immortal(new DefaultUrlSourceProviderResolverService());
  return service;
}

}  // namespace corvane::model

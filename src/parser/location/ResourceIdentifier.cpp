/*
 * Keeps resource names in one canonical form, elements joined by "::", with an optional loader
 * beside them. The constructors normalize whatever text they get, so the other methods can search
 * for the last separator directly, and those that build a new name may join pieces loosely and
 * leave the tidying to the constructor. The text form with a loader puts it before a "!".
 */
#include "parser/location/ResourceIdentifier.h"

#include <functional>

#include "parser/exception/CorvRuntimeException.h"
#include "parser/location/CorvLocation.h"

namespace corvane::parser {

namespace {

// Any run of colons separates, and empty elements are skipped: ":a:::b" visits "a" and "b". The
// views point into name and must not outlive it.
template <class Visit>
void forEachElement(std::string_view name, Visit&& visit) {
  std::size_t i = 0;
  while (i < name.size()) {
    while (i < name.size() && name[i] == ':') ++i;
    std::size_t start = i;
    while (i < name.size() && name[i] != ':') ++i;
    if (i > start) visit(name.substr(start, i - start));
  }
}

// True when the elements joined by "::" give the text back.
bool isCanonical(std::string_view name) {
  if (name.empty()) return true;
  if (name.front() == ':' || name.back() == ':') return false;
  for (std::size_t i = 0; i < name.size();) {
    if (name[i] != ':') {
      ++i;
      continue;
    }
    std::size_t run = 0;
    while (i < name.size() && name[i] == ':') ++i, ++run;
    // Only runs of exactly two colons pass, so "a::b" is canonical while "a:b" and "a:::b" are
    // rebuilt.
    if (run != 2) return false;
  }
  return true;
}

// Writes the canonical form of the name into the empty `out`.
void canonicalInto(std::string_view name, std::string& out) {
  if (isCanonical(name)) {
    out.assign(name);
    return;
  }
  forEachElement(name, [&](std::string_view element) {
    // An empty out marks the first element, which works because out starts empty and no visited
    // element is empty.
    if (!out.empty()) out += ResourceIdentifier::SEPARATOR;
    out += element;
  });
}

}  // namespace

ResourceIdentifier::ResourceIdentifier(std::string_view name) {
  auto data = makeRef<Data>();
  canonicalInto(name, data->name);
  data_ = std::move(data);
}

ResourceIdentifier::ResourceIdentifier(std::string_view name, std::optional<std::string> loader) {
  auto data = makeRef<Data>();
  canonicalInto(name, data->name);
  // The extra allocation is made only when a loader is given; an empty string still counts as
  // given.
  if (loader) data->loader = std::make_unique<const std::optional<std::string>>(std::move(loader));
  data_ = std::move(data);
}

const ResourceIdentifier& ResourceIdentifier::anonymous() {
  static const ResourceIdentifier* const instance = [] {
    auto* id = new ResourceIdentifier("anonymous");
    id->data_->makeImmortal();
    return id;
  }();
  return *instance;
}

std::string ResourceIdentifier::fullQualifiedName() const {
  if (!loader()) return name();
  return *loader() + "!" + name();
}

std::vector<std::string> ResourceIdentifier::nameElements() const {
  std::vector<std::string> elements;
  forEachElement(name(), [&](std::string_view element) { elements.emplace_back(element); });
  return elements;
}

std::size_t ResourceIdentifier::elementCount() const noexcept {
  std::size_t count = 0;
  forEachElement(name(), [&](std::string_view) { ++count; });
  return count;
}

ResourceIdentifier ResourceIdentifier::localName() const {
  const std::string& text = name();
  // Names made of colons alone, such as "::", were normalized to the empty text and throw here
  // too.
  if (text.empty()) {
    throw CorvRuntimeException("The name `" + text + "` has no elements, so it has no local name",
                               UnknownLocation::ref());
  }
  std::size_t cut = text.rfind(SEPARATOR);
  return ResourceIdentifier(cut == std::string::npos ? std::string_view(text)
                                                     : std::string_view(text).substr(cut + SEPARATOR.size()));
}

// "a::b::c" gives "a::b" with the same loader. A name of one element, or of none, has no separator
// and so no parent.
std::optional<ResourceIdentifier> ResourceIdentifier::parent() const {
  const std::string& text = name();
  std::size_t cut = text.rfind(SEPARATOR);
  if (cut == std::string::npos) return std::nullopt;
  return ResourceIdentifier(std::string_view(text).substr(0, cut), loader());
}

// On an empty name the joined text is "::x", which the constructor reduces to "x". An element with
// colons inside adds several levels. The result carries no loader, unlike that of parent().
ResourceIdentifier ResourceIdentifier::child(std::string_view element) const {
  std::string text = name();
  text += SEPARATOR;
  text += element;
  return ResourceIdentifier(text);
}

// "file!a::b" gives loader "file" and name "a::b". "a!" loses its empty tail and becomes the plain
// name "a", whereas "!a" keeps its leading piece and gets an empty loader.
ResourceIdentifier ResourceIdentifier::fromFQN(std::string_view text) {
  // Pieces between "!"; trailing empty pieces do not count.
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    std::size_t bang = text.find('!', start);
    pieces.push_back(text.substr(start, bang == std::string_view::npos ? std::string_view::npos : bang - start));
    if (bang == std::string_view::npos) break;
    start = bang + 1;
  }
  while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  if (text.empty()) pieces = {std::string_view()};
  if (pieces.empty()) return ResourceIdentifier("");
  if (pieces.size() == 1) return ResourceIdentifier(pieces[0]);
  return ResourceIdentifier(pieces[1], std::string(pieces[0]));
}

// Elements are joined and then normalized, so they need not come back one for one: {"a", "", "b"}
// becomes "a::b", and an element "x:y" is split in two.
ResourceIdentifier ResourceIdentifier::fromElements(const std::vector<std::string>& elements,
                                                    std::optional<std::string> loader) {
  std::string text;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) text += SEPARATOR;
    text += elements[i];
  }
  return ResourceIdentifier(text, std::move(loader));
}

std::size_t ResourceIdentifier::hashCode() const noexcept {
  std::size_t h = std::hash<std::string>()(name());
  // The loader's hash is scrambled before the XOR; otherwise a loader equal to the name would
  // cancel it to 0.
  if (loader()) h ^= std::hash<std::string>()(*loader()) * 0x9E3779B97F4A7C15ull + 0x7F4A7C15;
  return h;
}

}  // namespace corvane::parser

/*
 * Cuts, pads, indents and compares short texts. Each cutting, padding or indenting pair of
 * overloads forwards to one template, which leaves measuring and cutting to the helpers of
 * TextUnits, so UTF-8 and UTF-16 share the same arithmetic. The edit distance instead converts
 * UTF-8 to UTF-16 and has a single algorithm. No state is kept between calls.
 */
#include "utils/StringHelper.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/Utf.h"
#include "utils/TextUnits.h"

namespace corvane::utils {
namespace {

template <class CharT>
std::basic_string<CharT> abbreviateImpl(std::basic_string_view<CharT> text, int width) {
  if (width < 4) throw std::invalid_argument("Minimum abbreviation width is 4");
  auto w = static_cast<std::size_t>(width);
  if (text::unitLength(text) <= w) return std::basic_string<CharT>(text);
  // Three units go to the dots: width 10 on a text of 12 keeps 7, or 6 when the cut would split a
  // surrogate pair. The check for 4 keeps w - 3 from wrapping.
  std::basic_string<CharT> out(text.substr(0, text::prefixEnd(text, w - 3)));
  out += text::ascii<CharT>("...");
  return out;
}

template <class CharT>
std::basic_string<CharT> shortenImpl(std::basic_string_view<CharT> text, int maxLength) {
  auto m = static_cast<std::size_t>(std::max(maxLength, StringHelper::kMinimumShortenLength));
  // With m = 8 the shortened form has 4 + 3 + 4 = 11 units, so a text of up to 11 would gain
  // nothing from the cut.
  if (text::unitLength(text) <= m + 3) return std::basic_string<CharT>(text);
  std::size_t half = m / 2;
  std::basic_string<CharT> out(text.substr(0, text::prefixEnd(text, half)));
  out += text::ascii<CharT>("...");
  out += text.substr(text::suffixStart(text, half));
  return out;
}

template <class CharT>
std::basic_string<CharT> indentImpl(std::basic_string_view<CharT> text) {
  std::basic_string<CharT> out;
  out.reserve(text.size() + 1);
  out.push_back(CharT('\t'));
  for (CharT c : text) {
    out.push_back(c);
    // A final line feed also gets its tab: "a\n" becomes "\ta\n\t". Empty text gives a single tab.
    if (c == CharT('\n')) out.push_back(CharT('\t'));
  }
  return out;
}

template <class CharT>
std::basic_string<CharT> rightPadImpl(std::basic_string_view<CharT> text, int width) {
  std::basic_string<CharT> out(text);
  std::size_t length = text::unitLength(text);
  // The sign is tested first because a negative width would turn into a huge unsigned one.
  if (width > 0 && length < static_cast<std::size_t>(width)) out.append(static_cast<std::size_t>(width) - length, CharT(' '));
  return out;
}

}  // namespace

std::string StringHelper::abbreviate(std::string_view text, int width) { return abbreviateImpl(text, width); }
std::u16string StringHelper::abbreviate(std::u16string_view text, int width) { return abbreviateImpl(text, width); }

std::string StringHelper::shorten(std::string_view text, int maxLength) { return shortenImpl(text, maxLength); }
std::u16string StringHelper::shorten(std::u16string_view text, int maxLength) { return shortenImpl(text, maxLength); }

std::string StringHelper::indent(std::string_view text) { return indentImpl(text); }
std::u16string StringHelper::indent(std::u16string_view text) { return indentImpl(text); }

std::string StringHelper::rightPad(std::string_view text, int width) { return rightPadImpl(text, width); }
std::u16string StringHelper::rightPad(std::u16string_view text, int width) { return rightPadImpl(text, width); }

int StringHelper::levenshtein(std::string_view a, std::string_view b) {
  return levenshtein(core::toUtf16(a), core::toUtf16(b));
}

int StringHelper::levenshtein(std::u16string_view a, std::u16string_view b) {
  // Two rows of the (|a| + 1) x (|b| + 1) table suffice.
  std::vector<int> previous(b.size() + 1), current(b.size() + 1);
  // Row for the empty prefix of a: reaching the first j units of b takes j insertions.
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    // The finished row becomes previous; the stale one is overwritten from index 0 on. With an
    // empty a no row is computed and the result is b.size().
    std::swap(previous, current);
  }
  return previous[b.size()];
}

int StringHelper::min(std::initializer_list<int> values) {
  // std::min on an empty list is undefined behaviour.
  if (values.size() == 0) throw std::invalid_argument("No values to take the minimum of");
  return std::min(values);
}

bool StringHelper::equalsIgnoreCase(std::string_view a, std::string_view b) noexcept {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // Sizes are compared first, since this form of std::equal reads a.size() characters from b
  // unchecked.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace corvane::utils

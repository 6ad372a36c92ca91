#include "module/core/json/reader/held/HeldJson.h"

#include <emmintrin.h>
#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "core/Utf.h"
#include "core/exception/ExecutionException.h"
#include "core/io/ByteArraySeekableStream.h"
#include "core/io/DefaultSeekableStream.h"
#include "model/structure/CharSequence.h"
#include "model/structure/InlineCharSequence.h"
#include "model/structure/Seq.h"
#include "model/values/BooleanValue.h"
#include "model/values/Content.h"
#include "model/values/KeyValue.h"
#include "model/values/NullValue.h"
#include "model/values/NumberValue.h"
#include "model/values/StringValue.h"
#include "model/values/ValuePool.h"
#include "module/core/json/reader/JsonLocation.h"
#include "module/core/json/reader/JsonNumbers.h"
#include "module/core/json/reader/indexed/JsonUnescape.h"
#include "module/core/json/reader/memory/ParallelJsonRead.h"
#include "module/reader/TimeLimitPoll.h"
#include "module/reader/UTF8StreamSourceReader.h"

namespace corvane::module {

namespace {
// The tape's alignment, and the unit of its huge pages.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

namespace heldjson {

// Deeper documents are left to the whole read (which fails past its own bound of 4094).
constexpr std::size_t kHeldDepth = 4000;
// Names of at most this many units are the process's shared keys (as the in-memory read's).
constexpr std::size_t kSharedKeyLength = 32;
// A string of this many bytes or more is made under the time limit (HeldJsonDocument::longText).
constexpr std::size_t kLongText = static_cast<std::size_t>(TimeLimitPoll::kStride);
// An array of more elements than this, not all one word, finds its elements through a list.
constexpr std::uint32_t kWalkedElements = 16;

inline bool isBlank(std::uint8_t b) noexcept { return b == ' ' || b == '\n' || b == '\r' || b == '\t'; }
inline bool isDigit(std::uint8_t b) noexcept { return b >= '0' && b <= '9'; }
inline bool isHex(std::uint8_t b) noexcept { return isDigit(b) || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F'); }

// The UTF-8 sequence at p (its lead from 0x80) and its length, or 0 when it is not a well-formed one within end.
std::size_t utf8Sequence(const std::uint8_t* p, const std::uint8_t* end) noexcept {
  const std::uint8_t b = p[0];
  const auto cont = [&](std::size_t i, std::uint8_t lo = 0x80, std::uint8_t hi = 0xBF) {
    return p + i < end && p[i] >= lo && p[i] <= hi;
  };
  if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
  if (b == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (b == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (b == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (b >= 0xF1 && b <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (b == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

std::u16string widen(const std::uint8_t* p, std::size_t n) {
  std::u16string text(n, u'\0');
  for (std::size_t i = 0; i < n; ++i) text[i] = p[i];
  return text;
}

// The text of a string's raw bytes (between its quotes) of the kind.
std::u16string unitsOf(Kind kind, const std::uint8_t* p, std::size_t n) {
  if (kind == kAscii) return widen(p, n);
  return core::toUtf16(std::string_view(reinterpret_cast<const char*>(p), n));
}

struct Failed {};

// ---- the tape ----

// Words written from the start of a room of address space (TapeRoom), failing when full.
class HeldJsonBuilder {
 public:
  // limit: the run's time limit, counted down as values are read (its failure is thrown), the
  // thread's one countdown for all the pieces it reads; stop, when given, ends a read of elements
  // (as a failure) once set.
  HeldJsonBuilder(const std::uint8_t* begin, const std::uint8_t* end, std::uint64_t* room, std::size_t capacity,
                  TimeLimitPoll& limit, const std::atomic<bool>* stop = nullptr)
      : begin_(begin), p_(begin), end_(end), room_(room), capacity_(capacity), limit_(limit), stop_(stop) {}

  // The whole document.
  bool build() {
    try {
      run();
      return true;
    } catch (const Failed&) {
      return false;
    }
  }

  // The elements of a top-level array from `from` (an element's first byte, or what may be one), up to the first
  // element that starts at or after stopAt, or the array's closing bracket and the document's end. Whether they were
  // read so; next: where the next element starts, or the closing bracket.
  struct Run {
    bool read = false;
    bool closed = false;
    const std::uint8_t* next = nullptr;
    std::uint32_t count = 0;
  };
  Run elements(const std::uint8_t* from, const std::uint8_t* stopAt) {
    Run run;
    p_ = from;
    try {
      for (;;) {
        if (stop_ && stop_->load(std::memory_order_relaxed)) fail();
        value();
        finish();
        ++run.count;
        blanks();
        if (at(',')) {
          ++p_;
          blanks();
          if (p_ >= stopAt) {
            run.next = p_;
            break;
          }
          continue;
        }
        if (!at(']')) fail();
        run.next = p_;
        ++p_;
        blanks();
        if (p_ != end_) fail();
        run.closed = true;
        break;
      }
      run.read = true;
    } catch (const Failed&) {}
    return run;
  }

  std::size_t size() const noexcept { return size_; }
  std::uint64_t* words() const noexcept { return room_; }

  struct Name {
    std::string raw;
    model::ValueRef key;
    model::QualifiedName name;
    // A name of at most 13 bytes: quote, name, quote and colon, and the mask of those bytes.
    char pattern[16] = {};
    unsigned mask = 0;
  };
  // What the build found: the names by id, the shapes by id (their names' ids).
  const std::vector<const Name*>& names() const noexcept { return named_; }
  std::vector<HeldJsonShape>& shapes() noexcept { return shapes_; }
  const std::vector<std::vector<std::uint32_t>>& shapeNames() const noexcept { return shapeIds_; }

 private:
  struct Open {
    std::size_t at;  // the container's first word
    std::uint32_t count = 0;
    bool object;
    std::size_t keysFrom;  // its names in keys_
  };

  [[noreturn]] static void fail() { throw Failed{}; }
  std::uint64_t offset(const std::uint8_t* at) const noexcept { return static_cast<std::uint64_t>(at - begin_); }
  void blanks() noexcept {
    while (p_ < end_ && isBlank(*p_)) ++p_;
  }
  bool at(std::uint8_t c) const noexcept { return p_ < end_ && *p_ == c; }
  void push(std::uint64_t w) {
    if (size_ == capacity_) [[unlikely]]
      fail();
    room_[size_++] = w;
  }

  void run() {
    if (end_ - begin_ >= 3 && begin_[0] == 0xEF && begin_[1] == 0xBB && begin_[2] == 0xBF) fail();
    if (static_cast<std::uint64_t>(end_ - begin_) > kOffsetMask) fail();
    blanks();
    value();
    finish();
    blanks();
    if (p_ != end_) fail();
  }

  // The open containers read to their ends.
  void finish() {
    while (!open_.empty()) {
      Open& top = open_.back();
      blanks();
      if (p_ >= end_) fail();
      if (*p_ == ',') {
        ++p_;
        blanks();
        if (top.object) name();
        value();
        continue;
      }
      if (*p_ != (top.object ? '}' : ']')) fail();
      ++p_;
      close();
    }
  }

  // A value at p_; a container is opened (its first item read too).
  void value() {
    // (Counted as a few bytes: a value takes at least two; a string counts its bytes as it is read.)
    limit_.count(8);
    if (p_ >= end_) fail();
    const std::uint8_t c = *p_;
    if (c == '"') {
      const std::uint8_t* quote = p_;
      const Kind kind = string();
      const std::size_t length = static_cast<std::size_t>(p_ - quote - 2);
      item(word(kind, std::min<std::uint64_t>(length, kFieldMask), offset(quote)));
      return;
    }
    if (c == '{' || c == '[') {
      if (open_.size() >= kHeldDepth) fail();
      const bool object = c == '{';
      ++p_;
      if (!open_.empty()) ++open_.back().count;
      open_.push_back(Open{size_, 0, object, keys_.size()});
      push(0);
      push(0);
      blanks();
      if (at(object ? '}' : ']')) {
        ++p_;
        close();
        return;
      }
      if (object) name();
      value();
      return;
    }
    if (c == '-' || isDigit(c)) {
      number();
      return;
    }
    if (c == 't' && end_ - p_ >= 4 && std::memcmp(p_, "true", 4) == 0) {
      item(word(kTrue, 0, offset(p_)));
      p_ += 4;
      return;
    }
    if (c == 'f' && end_ - p_ >= 5 && std::memcmp(p_, "false", 5) == 0) {
      item(word(kFalse, 0, offset(p_)));
      p_ += 5;
      return;
    }
    if (c == 'n' && end_ - p_ >= 4 && std::memcmp(p_, "null", 4) == 0) {
      item(word(kNull, 0, offset(p_)));
      p_ += 4;
      return;
    }
    fail();
  }

  void item(std::uint64_t w) {
    if (!open_.empty()) ++open_.back().count;
    push(w);
  }

  // The container on top, its closing bracket read: one word when its content, count and shape are small (its content
  // moved up over the second word it was opened with), else two.
  void close() {
    Open top = open_.back();
    open_.pop_back();
    std::uint64_t* tape = room_;
    const std::uint64_t words = size_ - top.at - 2;
    if (words > 0xFFFFFFFFu) fail();
    const std::uint64_t low = top.object ? shapeOf(top.keysFrom) : top.count;
    // (A shrink: erase at the end stays inline where resize, with its growing branch, need not.)
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(top.keysFrom), keys_.end());
    if (words < kShortLimit && low < kShortLimit) {
      tape[top.at] = word(top.object ? kObject : kArray, (words << 12) | low, offset(p_));
      std::uint64_t* content = tape + top.at + 1;
      std::memmove(content, content + 1, words * sizeof(std::uint64_t));
      --size_;
      return;
    }
    tape[top.at] = word(top.object ? kObjectLong : kArrayLong, 0, offset(p_));
    tape[top.at + 1] = (words << 32) | low;
  }

  // A member name and its colon, then blanks; its key kept for the object's shape.
  void name() {
    if (!at('"')) fail();
    const std::uint8_t* quote = p_;
    const std::size_t depth = open_.size();
    if (lastKeys_.size() < depth) lastKeys_.resize(depth);
    std::vector<std::uint32_t>& last = lastKeys_[depth - 1];
    const std::size_t index = keys_.size() - open_.back().keysFrom;
    // The name the object before at this depth had here, compared in place.
    if (index < last.size()) {
      const Name& known = *named_[last[index]];
      // Quotes, name and colon in one comparison of sixteen bytes.
      if (known.mask && end_ - p_ >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
        const __m128i pattern = _mm_loadu_si128(reinterpret_cast<const __m128i*>(known.pattern));
        const unsigned equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern)));
        if ((equal & known.mask) == known.mask) {
          p_ += known.raw.size() + 3;
          keys_.push_back(last[index]);
          blanks();
          return;
        }
      }
      const std::size_t n = known.raw.size();
      if (end_ - p_ > static_cast<std::ptrdiff_t>(n + 2) && p_[n + 1] == '"' &&
          std::memcmp(p_ + 1, known.raw.data(), n) == 0) {
        p_ += n + 2;
        keys_.push_back(last[index]);
        colon();
        return;
      }
    }
    const Kind kind = string();
    const std::string_view raw(reinterpret_cast<const char*>(quote + 1), static_cast<std::size_t>(p_ - quote - 2));
    std::uint32_t id;
    if (auto found = nameIds_.find(raw); found != nameIds_.end()) {
      id = found->second;
    } else {
      id = static_cast<std::uint32_t>(names_.size());
      // (A long name is made a piece at a time under the limit, as a long string is.)
      std::u16string units = raw.size() >= kLongText ? utf16Counted(raw, limit_) : unitsOf(kind, quote + 1, raw.size());
      if (kind == kEscaped) units = unescapeName(std::move(units), &limit_);
      const bool shared = units.size() <= kSharedKeyLength;
      model::ValueRef key = shared ? model::MaterializedKeyValue::shared(units) : nullptr;
      model::QualifiedName qualified(std::move(units));
      if (!shared) key = makeRef<const model::MaterializedKeyValue>(qualified);
      names_.push_back(Name{std::string(raw), std::move(key), std::move(qualified)});
      named_.push_back(&names_.back());
      if (raw.size() <= 13) {
        Name& made = names_.back();
        made.pattern[0] = '"';
        std::memcpy(made.pattern + 1, raw.data(), raw.size());
        made.pattern[raw.size() + 1] = '"';
        made.pattern[raw.size() + 2] = ':';
        made.mask = (1u << (raw.size() + 3)) - 1;
      }
      nameIds_.emplace(names_.back().raw, id);
    }
    if (last.size() <= index) last.resize(index + 1);
    last[index] = id;
    keys_.push_back(id);
    colon();
  }

  void colon() {
    blanks();
    if (!at(':')) fail();
    ++p_;
    blanks();
  }

  // The shape of the names from keysFrom on.
  std::uint32_t shapeOf(std::size_t keysFrom) {
    const std::size_t n = keys_.size() - keysFrom;
    const std::uint32_t* ids = keys_.data() + keysFrom;
    const std::size_t depth = open_.size();
    if (lastShape_.size() <= depth) lastShape_.resize(depth + 1, kNoShape);
    if (const std::uint32_t last = lastShape_[depth]; last != kNoShape) {
      const std::vector<std::uint32_t>& had = shapeIds_[last];
      if (had.size() == n && std::equal(had.begin(), had.end(), ids)) return last;
    }
    std::string signature(reinterpret_cast<const char*>(ids), n * sizeof(std::uint32_t));
    std::uint32_t shape;
    if (auto found = shapeBySignature_.find(signature); found != shapeBySignature_.end()) {
      shape = found->second;
    } else {
      shape = static_cast<std::uint32_t>(shapes_.size());
      HeldJsonShape made;
      made.keys.reserve(n);
      made.names.reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        made.keys.push_back(named_[ids[i]]->key);
        made.names.push_back(named_[ids[i]]->name);
      }
      shapes_.push_back(std::move(made));
      shapeIds_.emplace_back(ids, ids + n);
      shapeBySignature_.emplace(std::move(signature), shape);
    }
    lastShape_[depth] = shape;
    return shape;
  }

  // A string from its opening quote to after its closing one, checked; its kind. Its bytes are counted a stride
  // at a time.
  Kind string() {
    ++p_;
    bool escaped = false;
    bool wide = false;
    const std::uint8_t* counted = p_;
    for (;;) {
      if (p_ - counted >= TimeLimitPoll::kStride) [[unlikely]] {
        limit_.count(p_ - counted);
        counted = p_;
      }
      // Sixteen bytes at a time while they lie in the input and the stride: stop at a quote, a backslash, a control
      // character or a byte from 0x80 (both below 0x20 as signed bytes).
      const std::uint8_t* const slice = end_ - p_ > TimeLimitPoll::kStride ? p_ + TimeLimitPoll::kStride : end_;
      while (slice - p_ >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
        const __m128i stops = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))),
            _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)));
        const int mask = _mm_movemask_epi8(stops);
        if (mask) {
          p_ += __builtin_ctz(static_cast<unsigned>(mask));
          break;
        }
        p_ += 16;
      }
      if (p_ >= end_) fail();
      const std::uint8_t b = *p_;
      if (b == '"') {
        ++p_;
        limit_.count(p_ - counted);
        return escaped ? kEscaped : wide ? kUtf8 : kAscii;
      }
      if (b == '\\') {
        escaped = true;
        if (end_ - p_ < 2) fail();
        const std::uint8_t e = p_[1];
        if (e == 'u') {
          if (end_ - p_ < 6 || !isHex(p_[2]) || !isHex(p_[3]) || !isHex(p_[4]) || !isHex(p_[5])) fail();
          p_ += 6;
        } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
          p_ += 2;
        } else {
          fail();
        }
        continue;
      }
      if (b >= 0x80) {
        const std::size_t n = utf8Sequence(p_, end_);
        if (!n) fail();
        wide = true;
        p_ += n;
        continue;
      }
      if (b < 0x20) fail();
      ++p_;
    }
  }

  // A number by the JSON grammar; one the conversion refuses is left to the whole read.
  void number() {
    const std::uint8_t* start = p_;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ >= end_ || !isDigit(*p_)) fail();
    // The digits folded as they are checked, for the small form.
    std::uint64_t magnitude = 0;
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ < end_ && isDigit(*p_)) magnitude = magnitude * 10 + (*p_++ - '0');
    }
    std::uint64_t scale = 0;
    bool decimal = false;
    bool exponent = false;
    if (at('.')) {
      decimal = true;
      ++p_;
      if (p_ >= end_ || !isDigit(*p_)) fail();
      const std::uint8_t* fraction = p_;
      while (p_ < end_ && isDigit(*p_)) magnitude = magnitude * 10 + (*p_++ - '0');
      scale = static_cast<std::uint64_t>(p_ - fraction);
    }
    if (at('e') || at('E')) {
      decimal = exponent = true;
      ++p_;
      if (at('+') || at('-')) ++p_;
      if (p_ >= end_ || !isDigit(*p_)) fail();
      while (p_ < end_ && isDigit(*p_)) ++p_;
    }
    const std::size_t length = static_cast<std::size_t>(p_ - start);
    if (length > 255) fail();
    // At most 21 bits of magnitude and 3 places (and not -0): the value in the word. (The fold overflows only past 19
    // digits, far beyond the bound.)
    if (!exponent && length <= 12 && magnitude < (std::uint64_t{1} << 21) && scale <= 3 &&
        !(negative && magnitude == 0)) {
      item(word(kSmallNumber, (scale << 22) | (std::uint64_t{negative} << 21) | magnitude, offset(p_)));
      return;
    }
    if (exponent || length > 18) {
      try {
        static_cast<void>(jsonNumber(std::string_view(reinterpret_cast<const char*>(start), length), decimal));
      } catch (...) {
        fail();
      }
    }
    item(word(kNumber, length, offset(start)));
  }

  static constexpr std::uint32_t kNoShape = 0xFFFFFFFFu;

  const std::uint8_t* begin_;
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  std::uint64_t* room_;
  std::size_t capacity_;
  std::size_t size_ = 0;
  std::vector<HeldJsonShape> shapes_;
  TimeLimitPoll& limit_;
  const std::atomic<bool>* stop_;
  std::vector<Open> open_;
  std::vector<std::uint32_t> keys_;  // the names of the open objects, in order
  std::deque<Name> names_;           // (the map's views stay where their names are)
  std::vector<const Name*> named_;   // by id
  std::unordered_map<std::string_view, std::uint32_t> nameIds_;
  std::vector<std::vector<std::uint32_t>> lastKeys_;  // by depth: the names of the object closed last
  std::vector<std::uint32_t> lastShape_;              // by depth
  std::unordered_map<std::string, std::uint32_t> shapeBySignature_;
  std::vector<std::vector<std::uint32_t>> shapeIds_;
};

}  // namespace heldjson

// ---- the document ----

HeldJsonDocument::Input::Input(std::string n, Ref<SourceReader> r) : name(std::move(n)), reader(std::move(r)) {}
HeldJsonDocument::Input::~Input() = default;

parser::LocationRef HeldJsonDocument::Place::location() const {
  return JsonLocation::atReader(input->name, input->reader, offset);
}

HeldJsonDocument::HeldJsonDocument(std::string name, Ref<SourceReader> reader, Bytes bytes)
    : bytes_(std::move(bytes)),
      data_(bytes_->data()),
      input_(makeRef<const Input>(std::move(name), std::move(reader))) {
  views_.takeBlocksFromRegions();
}

HeldJsonDocument::~HeldJsonDocument() {
  if (mapping_) ::munmap(mapping_, mapped_);
}

std::uint64_t* HeldJsonDocument::mapWords(std::size_t words, bool huge) {
  // Aligned to a huge page and, for a large tape, offered as huge pages: a visit of the records in a sorted or grouped
  // order reaches the words at random, one translation a record with small pages. (Each piece of a read in pieces
  // starts a page of its own.)
  constexpr std::size_t kHuge = kHugePage;
  const std::size_t bytes = (words * sizeof(std::uint64_t) + kHuge - 1) / kHuge * kHuge + kHuge;
  void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  mapping_ = mapped;
  mapped_ = bytes;
  const auto base = (reinterpret_cast<std::uintptr_t>(mapped) + kHuge - 1) & ~(kHuge - 1);
  tape_ = reinterpret_cast<std::uint64_t*>(base);
  if (huge) ::madvise(tape_, bytes - (base - reinterpret_cast<std::uintptr_t>(mapped)), MADV_HUGEPAGE);
  return tape_;
}

namespace heldjson {
// Inputs (or pieces) from this size have their tape offered as huge pages.
constexpr std::size_t kHugeTape = std::size_t{4} << 20;
// Tapes of at most this many words (the worst case of an input of about 48 KB) are built on the heap.
constexpr std::size_t kHeapTapeWords = 8192;
constexpr std::size_t kMostThreads = 8;
constexpr std::size_t kPiecesPerThread = 4;
// Room a piece has past its worst case, for the element that crosses its end.
constexpr std::size_t kPieceSlack = std::size_t{1} << 16;

std::size_t usableCores() noexcept {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// The first place after a comma at or after from where an element may start: after the comma and blanks, the first
// element's lead byte ('{', '[' and '"' exactly; any value's first byte for other leads). end when there is none.
const std::uint8_t* nextStart(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t lead) noexcept {
  const bool exact = lead == '{' || lead == '[' || lead == '"';
  while (from < end) {
    const auto* comma = static_cast<const std::uint8_t*>(std::memchr(from, ',', static_cast<std::size_t>(end - from)));
    if (!comma) break;
    const std::uint8_t* at = comma + 1;
    while (at < end && heldjson::isBlank(*at)) ++at;
    if (at < end && (exact ? *at == lead : *at != ',' && *at != ']' && *at != '}')) return at;
    from = at;
  }
  return end;
}
}  // namespace heldjson

Ref<const HeldJsonDocument> HeldJsonDocument::build(std::string name, Ref<SourceReader> reader, Bytes bytes) {
  if (!bytes) return nullptr;
  Ref<HeldJsonDocument> document(new HeldJsonDocument(std::move(name), std::move(reader), std::move(bytes)));
  if (document->buildInPieces()) return document;
  const std::size_t n = document->bytes_->size();
  // At most two words for three bytes ("[]," or "{},").
  const std::size_t capacity = n / 3 * 2 + 16;
  const bool onHeap = capacity <= heldjson::kHeapTapeWords;
  std::uint64_t* room = nullptr;
  if (onHeap) {
    document->heapTape_.resize(capacity);
    room = document->heapTape_.data();
  } else {
    room = document->mapWords(capacity, n >= heldjson::kHugeTape);
  }
  if (!room) return nullptr;
  TimeLimitPoll limit = document->input_->reader->timeLimit();
  heldjson::HeldJsonBuilder builder(document->data_, document->data_ + n, room, capacity, limit);
  if (!builder.build()) return nullptr;
  document->size_ = builder.size();
  document->shapes_ = std::move(builder.shapes());
  document->shapes_.shrink_to_fit();
  if (onHeap) {
    document->heapTape_.resize(document->size_);
    document->heapTape_.shrink_to_fit();
    document->tape_ = document->heapTape_.data();
  }
  return document;
}

bool HeldJsonDocument::buildInPieces() {
  const std::uint8_t* begin = data_;
  const std::uint8_t* end = data_ + bytes_->size();
  // (The pieces of the parallel read of the in-memory tree: one setting for both.)
  const std::size_t least = ParallelJsonRead::minimumPiece();
  std::size_t threads = std::min(heldjson::usableCores(), heldjson::kMostThreads);
  if (const std::size_t limit = ParallelJsonRead::threads()) threads = std::min(threads, limit);
  if (threads < 2 || static_cast<std::size_t>(end - begin) < 2 * least) return false;
  if (static_cast<std::uint64_t>(end - begin) > heldjson::kOffsetMask) return false;
  const std::uint8_t* first = begin;
  while (first < end && heldjson::isBlank(*first)) ++first;
  if (first == end || *first != '[') return false;
  ++first;
  while (first < end && heldjson::isBlank(*first)) ++first;
  if (first == end || *first == ']') return false;
  const std::uint8_t lead = *first;

  // Where the pieces start: the first element, then the first element start after each cut.
  const std::size_t wanted = threads * heldjson::kPiecesPerThread;
  const std::size_t step = std::max(least, static_cast<std::size_t>(end - first) / wanted);
  std::vector<const std::uint8_t*> starts{first};
  for (const std::uint8_t* cut = first + step; cut < end; cut += step) {
    const std::uint8_t* start = heldjson::nextStart(cut, end, lead);
    if (start >= end) break;
    if (start > starts.back()) starts.push_back(start);
  }
  const std::size_t pieces = starts.size();
  if (pieces < 2) return false;
  // Room for each piece's worst case and slack, after the array's two words.
  std::vector<std::size_t> rooms(pieces + 1, 2);
  std::size_t total = 2;
  for (std::size_t k = 0; k < pieces; ++k) {
    rooms[k] = total;
    const std::uint8_t* to = k + 1 < pieces ? starts[k + 1] : end;
    total += static_cast<std::size_t>(to - starts[k]) / 3 * 2 + heldjson::kPieceSlack;
  }
  std::uint64_t* words = mapWords(total, step >= heldjson::kHugeTape);
  if (!words) return false;
  const auto capacityOf = [&](std::size_t k) { return (k + 1 < pieces ? rooms[k + 1] : total) - rooms[k]; };

  struct Piece {
    std::unique_ptr<heldjson::HeldJsonBuilder> builder;
    heldjson::HeldJsonBuilder::Run run;
  };
  std::vector<Piece> read(pieces);
  std::atomic<std::size_t> taken{0};
  // The run's time limit is counted down on every thread, one countdown a thread for all the pieces it reads (each
  // piece is often shorter than a stride). When it fails on the calling thread, the helpers stop at their next element
  // and are joined before the failure goes on; when it fails on a helper, all stop and the calling thread asks it.
  TimeLimitPoll limit = input_->reader->timeLimit();
  std::atomic<bool> stop{false};
  std::atomic<bool> spent{false};
  const auto work = [&](TimeLimitPoll& own) {
    for (std::size_t k; (k = taken.fetch_add(1)) < pieces;) {
      read[k].builder =
          std::make_unique<heldjson::HeldJsonBuilder>(begin, end, words + rooms[k], capacityOf(k), own, &stop);
      read[k].run = read[k].builder->elements(starts[k], k + 1 < pieces ? starts[k + 1] : end);
    }
  };
  {
    std::vector<std::thread> helpers;
    const auto joinAll = [&helpers] {
      for (std::thread& helper : helpers) helper.join();
    };
    try {
      for (std::size_t t = 1; t < threads; ++t) {
        helpers.emplace_back([&work, &stop, &spent, own = limit]() mutable {
          try {
            work(own);
          } catch (const core::InternalExecutionException&) {
            spent = true;
            stop = true;
          } catch (...) {
            // (A piece left unread is read again on the calling thread.)
          }
        });
      }
    } catch (const std::system_error&) {
      // Fewer threads: the calling thread takes what is left.
    }
    try {
      work(limit);
    } catch (...) {
      stop = true;
      joinAll();
      throw;
    }
    joinAll();
  }
  if (spent) limit.poll();

  // Joined in order: a piece is taken where the elements before it end exactly at its start; between, the elements are
  // read again here, in that piece's room.
  const std::uint8_t* at = first;
  bool closed = false;
  std::vector<std::size_t> taken_;
  for (std::size_t k = 0; k < pieces && !closed; ++k) {
    if (!(read[k].run.read && starts[k] == at)) {
      read[k].builder = std::make_unique<heldjson::HeldJsonBuilder>(begin, end, words + rooms[k], capacityOf(k), limit);
      read[k].run = read[k].builder->elements(at, k + 1 < pieces ? starts[k + 1] : end);
      if (!read[k].run.read) return false;
    }
    at = read[k].run.next;
    closed = read[k].run.closed;
    taken_.push_back(k);
  }
  if (!closed) return false;

  // One table of names and shapes: each piece's shapes found by their names' texts.
  std::unordered_map<std::string, std::uint32_t> nameIds;
  std::unordered_map<std::string, std::uint32_t> shapeIds;
  std::uint64_t count = 0;
  std::size_t to = 2;
  // A piece's words past the joined tape's end go back as soon as they are moved, so the join holds the tape and one
  // piece, not the tape twice (the rooms lie far apart: each is sized for its piece's worst case). Below that end the
  // pages are overwritten by the pieces moved after, and keep their huge pages.
  std::size_t joined = to;
  for (std::size_t k : taken_) joined += read[k].builder->size();
  const auto joinedEnd = (reinterpret_cast<std::uintptr_t>(words + joined) + kHugePage - 1) & ~(kHugePage - 1);
  const auto giveBackMoved = [joinedEnd](const std::uint64_t* piece, std::size_t size) {
    const auto from = std::max(joinedEnd, (reinterpret_cast<std::uintptr_t>(piece) + 4095) & ~std::uintptr_t{4095});
    const auto until = reinterpret_cast<std::uintptr_t>(piece + size) & ~std::uintptr_t{4095};
    if (from < until) ::madvise(reinterpret_cast<void*>(from), until - from, MADV_DONTNEED);
  };
  for (std::size_t k : taken_) {
    heldjson::HeldJsonBuilder& builder = *read[k].builder;
    std::vector<std::uint32_t> shapeOf;
    for (std::size_t local = 0; local < builder.shapes().size(); ++local) {
      std::string signature;
      for (std::uint32_t name : builder.shapeNames()[local]) {
        const auto [found, made] =
            nameIds.emplace(builder.names()[name]->raw, static_cast<std::uint32_t>(nameIds.size()));
        signature.append(reinterpret_cast<const char*>(&found->second), sizeof(std::uint32_t));
      }
      const auto [found, made] = shapeIds.emplace(std::move(signature), static_cast<std::uint32_t>(shapes_.size()));
      if (made) shapes_.push_back(std::move(builder.shapes()[local]));
      shapeOf.push_back(found->second);
    }
    std::uint64_t* piece = builder.words();
    const std::size_t size = builder.size();
    for (std::size_t i = 0; i < size;) {
      const std::uint64_t w = piece[i];
      switch (heldjson::kindOf(w)) {
        case heldjson::kObject: {
          const std::uint32_t shape = shapeOf[heldjson::fieldOf(w) & 0xFFF];
          if (shape >= heldjson::kShortLimit) return false;
          piece[i] =
              (w & ~(std::uint64_t{0xFFF} << heldjson::kFieldShift)) | (std::uint64_t{shape} << heldjson::kFieldShift);
          i += 1;
          break;
        }
        case heldjson::kObjectLong:
          piece[i + 1] =
              (piece[i + 1] & ~std::uint64_t{0xFFFFFFFF}) | shapeOf[static_cast<std::uint32_t>(piece[i + 1])];
          i += 2;
          break;
        case heldjson::kArrayLong:
          i += 2;
          break;
        default:
          i += 1;
      }
    }
    if (piece != words + to) {
      std::memmove(words + to, piece, size * sizeof(std::uint64_t));
      giveBackMoved(piece, size);
    }
    to += size;
    count += read[k].run.count;
  }
  const std::uint64_t contentWords = to - 2;
  if (contentWords > 0xFFFFFFFFu || count > 0xFFFFFFFFu) return false;
  words[0] = heldjson::word(heldjson::kArrayLong, 0, static_cast<std::uint64_t>(at - begin) + 1);
  words[1] = (contentWords << 32) | count;
  size_ = to;
  // The rooms the words were moved out of go back.
  const std::size_t kept = (to * sizeof(std::uint64_t) + 4095) & ~std::size_t{4095};
  auto* const mappingEnd = static_cast<std::uint8_t*>(mapping_) + mapped_;
  auto* const keptEnd = reinterpret_cast<std::uint8_t*>(words) + kept;
  if (keptEnd < mappingEnd) ::madvise(keptEnd, static_cast<std::size_t>(mappingEnd - keptEnd), MADV_DONTNEED);
  return true;
}

HeldJsonDocument::Bytes HeldJsonDocument::heldBytes(SourceReader& input) { return ParallelJsonRead::heldBytes(input); }

std::shared_ptr<const std::vector<std::uint32_t>> HeldJsonDocument::elementsOf(std::size_t arrayAt) const {
  std::lock_guard<std::mutex> lock(elementsLock_);
  auto& list = elements_[arrayAt];
  if (!list) {
    auto made = std::make_shared<std::vector<std::uint32_t>>();
    const std::uint32_t count = lowOf(arrayAt);
    const std::size_t first = contentOf(arrayAt);
    made->reserve(count);
    std::size_t at = first;
    for (std::uint32_t i = 0; i < count; ++i) {
      made->push_back(static_cast<std::uint32_t>(at - first));
      at = after(at);
    }
    list = std::move(made);
  }
  return list;
}

parser::LocationRef HeldJsonDocument::locationAt(std::int64_t offset) const {
  return JsonLocation::atReader(input_->name, input_->reader, offset);
}

model::LocationProvider HeldJsonDocument::placeAt(std::int64_t offset) const {
  if (placing_.exchange(true, std::memory_order_acquire)) [[unlikely]]
    return model::LocationProvider::fixed(locationAt(offset));
  if (used_ == room_) {
    if (block_) {
      Ref<PlaceBlock<kPlaces>> block = makeRef<PlaceBlock<kPlaces>>(input_);
      places_ = block->places;
      room_ = kPlaces;
      block_ = std::move(block);
    } else {
      Ref<PlaceBlock<kFirstPlaces>> block = makeRef<PlaceBlock<kFirstPlaces>>(input_);
      places_ = block->places;
      room_ = kFirstPlaces;
      block_ = std::move(block);
    }
    used_ = 0;
  }
  Place& place = places_[used_++];
  place.input = input_.get();
  place.offset = offset;
  model::LocationProvider provider = model::LocationProvider::within(Ref<const RefCounted>(block_.get()), place);
  placing_.store(false, std::memory_order_release);
  return provider;
}

template <class T, class... Args>
model::ValueRef HeldJsonDocument::scalar(Args&&... args) const {
  if (scalaring_.exchange(true, std::memory_order_acquire)) [[unlikely]]
    return makeRef<const T>(std::forward<Args>(args)...);
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag.store(false, std::memory_order_release); }
  } done{scalaring_};
  return scalars_.make<const T>(std::forward<Args>(args)...);
}

template <class T>
model::ValueRef HeldJsonDocument::view(std::size_t at) const {
  if (viewing_.exchange(true, std::memory_order_acquire)) [[unlikely]] return makeRef<const T>(*this, at);
  model::ValueRef made = views_.make<const T>(*this, at);
  viewing_.store(false, std::memory_order_release);
  return made;
}

model::ValueRef HeldJsonDocument::valueAt(std::size_t at) const {
  const std::uint64_t w = tape_[at];
  switch (heldjson::kindOf(w)) {
    case heldjson::kObject:
    case heldjson::kObjectLong:
      return view<HeldJsonObject>(at);
    case heldjson::kArray:
    case heldjson::kArrayLong:
      return view<HeldJsonArray>(at);
    case heldjson::kAscii:
    case heldjson::kUtf8:
    case heldjson::kEscaped:
      return stringAt(w);
    case heldjson::kNumber:
    case heldjson::kSmallNumber:
      return numberAt(w);
    case heldjson::kTrue:
      return model::BooleanValue::of(true);
    case heldjson::kFalse:
      return model::BooleanValue::of(false);
    case heldjson::kNull:
      return model::NullValue::instance();
  }
  return model::NullValue::instance();
}

model::ValueRef HeldJsonDocument::stringAt(std::uint64_t w) const {
  const std::int64_t quote = heldjson::offsetOf(w);
  const std::uint8_t* p = data_ + quote + 1;
  const std::size_t n = heldjson::fieldOf(w);
  const heldjson::Kind kind = heldjson::kindOf(w);
  model::TextRef text;
  if (n >= heldjson::kLongText) [[unlikely]] {
    text = longText(kind, p, n);
  } else if (n == 0) {
    text = model::StringCharSequence::empty();
  } else if (kind == heldjson::kEscaped) {
    text = unescapeChars(heldjson::unitsOf(heldjson::kUtf8, p, n));
  } else if (kind == heldjson::kAscii) {
    text = asciiText(p, n);
  } else {
    text = model::StringCharSequence::make(heldjson::unitsOf(kind, p, n));
  }
  return scalar<model::StringValue>(model::StringValue::WithoutSchema{}, std::move(text), placeAt(quote));
}

model::TextRef HeldJsonDocument::longText(heldjson::Kind kind, const std::uint8_t* p, std::size_t n) const {
  SourceReader& reader = *input_->reader;
  const SourceReader::Reading reading(reader);
  TimeLimitPoll limit = reader.timeLimit();
  constexpr std::size_t kPiece = 4 * static_cast<std::size_t>(TimeLimitPoll::kStride);
  if (n == heldjson::kFieldMask) {
    // A text longer than the field: up to its closing quote, the first after an even run of backslashes (the build
    // checked its escapes).
    const std::uint8_t* const end = data_ + bytes_->size();
    const std::uint8_t* q = p + n;
    for (;;) {
      const std::size_t look = std::min(kPiece, static_cast<std::size_t>(end - q));
      const auto* found = static_cast<const std::uint8_t*>(std::memchr(q, '"', look));
      limit.count(static_cast<std::int64_t>(look));
      if (!found) {
        if (look == 0) break;
        q += look;
        continue;
      }
      std::size_t backslashes = 0;
      while (found - backslashes > p && found[-1 - static_cast<std::ptrdiff_t>(backslashes)] == '\\') ++backslashes;
      q = found;
      if (backslashes % 2 == 0) break;
      ++q;
    }
    n = static_cast<std::size_t>(q - p);
  }
  std::u16string units = utf16Counted(std::string_view(reinterpret_cast<const char*>(p), n), limit);
  if (kind == heldjson::kEscaped) return unescapeChars(std::move(units), &limit);
  return model::StringCharSequence::make(std::move(units));
}

model::TextRef HeldJsonDocument::asciiText(const std::uint8_t* p, std::size_t n) const {
  if (texting_.exchange(true, std::memory_order_acquire)) return model::StringCharSequence::make(heldjson::widen(p, n));
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag.store(false, std::memory_order_release); }
  } done{texting_};
  if (n > sizeof(TextSlot::bytes)) return model::InlineCharSequence::make(heap_, p, n);
  if (!textSlots_) {
    // A slot for every 32 bytes of the document: a short one has few texts to meet again.
    textSlotCount_ = std::min(kTextSlots, std::bit_ceil(std::max<std::size_t>(bytes_->size() / 32, 1)));
    textSlots_ = std::make_unique<TextSlot[]>(textSlotCount_);
  }
  std::uint32_t hash = static_cast<std::uint32_t>(n) * 0x9E3779B1u;
  for (std::size_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * 0x01000193u;
  TextSlot& slot = textSlots_[(hash >> 8) & (textSlotCount_ - 1)];
  if (slot.text && slot.length == n && std::memcmp(slot.bytes, p, n) == 0) return slot.text;
  model::TextRef text = model::InlineCharSequence::make(heap_, p, n);
  // A text takes a slot another holds only when its hash missed there before, so texts met once leave the slot alone.
  if (slot.text && slot.missed != hash) {
    slot.missed = hash;
    return text;
  }
  slot.length = static_cast<std::uint32_t>(n);
  std::memcpy(slot.bytes, p, n);
  slot.text = text;
  return text;
}

model::Number HeldJsonDocument::numberIn(std::uint64_t w, std::int64_t& place) const {
  if (heldjson::kindOf(w) == heldjson::kSmallNumber) {
    const std::size_t field = heldjson::fieldOf(w);
    const auto magnitude = static_cast<std::int64_t>(field & ((std::size_t{1} << 21) - 1));
    const std::int64_t value = (field >> 21) & 1 ? -magnitude : magnitude;
    const auto scale = static_cast<std::int32_t>(field >> 22);
    place = heldjson::offsetOf(w);
    return scale ? model::Number::decimal128(value, scale) : model::Number(value);
  }
  const std::int64_t start = heldjson::offsetOf(w);
  const std::size_t n = heldjson::fieldOf(w);
  const std::uint8_t* p = data_ + start;
  const std::uint8_t* end = p + n;
  place = start + static_cast<std::int64_t>(n);
  // What jsonNumber makes of a text of at most 18 digits without exponent, made in place: a 64-bit integer, or a
  // decimal of the written scale.
  if (n <= 18) {
    const bool negative = *p == '-';
    std::int64_t digits = 0;
    std::int32_t scale = -1;
    const std::uint8_t* q = p + (negative ? 1 : 0);
    for (; q < end; ++q) {
      if (*q == '.') {
        scale = 0;
        continue;
      }
      if (*q < '0' || *q > '9') break;
      digits = digits * 10 + (*q - '0');
      if (scale >= 0) ++scale;
    }
    if (q == end) {
      const std::int64_t value = negative ? -digits : digits;
      return scale >= 0 ? model::Number::decimal128(value, scale) : model::Number(value);
    }
  }
  const std::string_view text(reinterpret_cast<const char*>(p), n);
  const bool decimal = text.find_first_of(".eE") != std::string_view::npos;
  return jsonNumber(text, decimal);
}

model::ValueRef HeldJsonDocument::numberAt(std::uint64_t w) const {
  std::int64_t place = 0;
  model::Number number = numberIn(w, place);
  return scalar<model::NumberValue>(model::NumberValue::WithoutSchema{}, std::move(number), placeAt(place));
}

bool HeldJsonDocument::heldNumberAt(std::uint32_t position, model::Number& result) const {
  const std::uint64_t w = tape_[position];
  const heldjson::Kind kind = heldjson::kindOf(w);
  if (kind != heldjson::kSmallNumber && kind != heldjson::kNumber) return false;
  std::int64_t place = 0;
  result = numberIn(w, place);
  return true;
}

// ---- containers ----

namespace heldjson {
// Memory of one size reused by the thread (ValuePool.h); plain under AddressSanitizer.
template <std::size_t Size>
void* take(std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
  return ::operator new(size);
#else
  return model::detail::BlockCache<Size>::take(size);
#endif
}
template <std::size_t Size>
void give(void* memory, std::size_t size) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  static_cast<void>(size);
  ::operator delete(memory);
#else
  model::detail::BlockCache<Size>::give(memory, size);
#endif
}
}  // namespace heldjson

void* HeldJsonObjectSeq::operator new(std::size_t size) { return heldjson::take<sizeof(HeldJsonObjectSeq)>(size); }
void HeldJsonObjectSeq::operator delete(void* memory, std::size_t size) noexcept {
  heldjson::give<sizeof(HeldJsonObjectSeq)>(memory, size);
}
void* HeldJsonArraySeq::operator new(std::size_t size) { return heldjson::take<sizeof(HeldJsonArraySeq)>(size); }
void HeldJsonArraySeq::operator delete(void* memory, std::size_t size) noexcept {
  heldjson::give<sizeof(HeldJsonArraySeq)>(memory, size);
}
// (A document's first block from the heap: a thread's cache of another size would take static thread-local room,
// which a library loaded late has little of.)
template <std::size_t N>
void* HeldJsonDocument::PlaceBlock<N>::operator new(std::size_t size) {
  if constexpr (N == kPlaces) return heldjson::take<sizeof(PlaceBlock)>(size);
  return ::operator new(size);
}
template <std::size_t N>
void HeldJsonDocument::PlaceBlock<N>::operator delete(void* memory, std::size_t size) noexcept {
  if constexpr (N == kPlaces) {
    heldjson::give<sizeof(PlaceBlock)>(memory, size);
  } else {
    ::operator delete(memory);
  }
}

static_assert(sizeof(HeldJsonObject) == 40 && sizeof(HeldJsonArray) == 40, "a view is a value and its place");

namespace {
const model::ObjectSeqRef& noMembers() {
  static const model::ObjectSeqRef empty = [] {
    auto seq = makeRef<model::ArrayObjectSeq>(std::vector<model::KeyValuePair>{}, true);
    seq->makeImmortal();
    return model::ObjectSeqRef(seq);
  }();
  return empty;
}
}  // namespace

model::Content HeldJsonObject::evaluate(model::EvaluationContext&) const {
  if (document().countOf(at()) == 0) return noMembers();
  return model::ObjectSeqRef(makeRef<HeldJsonObjectSeq>(*this, document(), at()));
}

model::Content HeldJsonArray::evaluate(model::EvaluationContext&) const {
  if (document().countOf(at()) == 0) return model::ArraySeqs::empty();
  return model::ArraySeqRef(makeRef<HeldJsonArraySeq>(*this, document(), at()));
}

HeldJsonObjectSeq::HeldJsonObjectSeq(const model::Value& view, const HeldJsonDocument& document, std::size_t at)
    : IndexedObjectSeq(true),
      view_(view.self()),
      document_(&document),
      shape_(&document_->shapeOf(at)),
      first_(document_->contentOf(at)),
      size_(static_cast<std::int64_t>(shape_->keys.size())),
      lastAt_(first_) {}

namespace {
// The place of the index-th item of a run that starts at first, walked on from the last place
// asked (from the start when the index is before it).
inline std::size_t walkedTo(const HeldJsonDocument& document, std::size_t first, std::int64_t index,
                            std::int64_t& lastIndex, std::size_t& lastAt) noexcept {
  if (index < lastIndex) {
    lastIndex = 0;
    lastAt = first;
  }
  while (lastIndex < index) {
    lastAt = document.after(lastAt);
    ++lastIndex;
  }
  return lastAt;
}
}  // namespace

std::size_t HeldJsonObjectSeq::memberAt(std::int64_t index) {
  return walkedTo(*document_, first_, index, lastIndex_, lastAt_);
}

namespace {
// The position of the first member of the shape the key selects.
std::optional<std::int64_t> findIn(const HeldJsonShape& shape, const model::Value& key, model::EvaluationContext& ctx) {
  const model::QualifiedName wanted = model::ObjectSeq::nameOf(key, ctx);
  const auto identity = reinterpret_cast<std::uintptr_t>(wanted.identity());
  const std::uint64_t asked = shape.asked.load(std::memory_order_relaxed);
  if (!wanted.hasNamespace() && (asked >> 16) == identity) {
    const std::size_t i = asked & 0xFFFF;
    if (i < shape.names.size() && shape.names[i].name() == wanted.name()) return static_cast<std::int64_t>(i);
  }
  for (std::size_t i = 0; i < shape.names.size(); ++i) {
    if (wanted.matches(shape.names[i])) {
      if (!wanted.hasNamespace() && i < 0xFFFF && identity < (std::uintptr_t{1} << 48)) {
        shape.asked.store((std::uint64_t{identity} << 16) | i, std::memory_order_relaxed);
      }
      return static_cast<std::int64_t>(i);
    }
  }
  return std::nullopt;
}
}  // namespace

std::optional<std::int64_t> HeldJsonObjectSeq::find(const model::Value& key, model::EvaluationContext& ctx) const {
  return findIn(*shape_, key, ctx);
}

model::ValueRef HeldJsonDocument::memberOf(std::size_t at, const model::Value& key, std::int64_t* remembered,
                                           model::EvaluationContext& ctx) const {
  const std::optional<std::size_t> member = memberWordOf(at, key, remembered, ctx);
  return member ? valueAt(*member) : nullptr;
}

std::optional<std::uint64_t> HeldJsonDocument::memberWordIn(std::uint32_t position, const model::Value& key,
                                                           std::int64_t* remembered,
                                                           model::EvaluationContext& ctx) const {
  if (!heldjson::isObject(heldjson::kindOf(tape_[position]))) return std::nullopt;
  const std::optional<std::size_t> member = memberWordOf(position, key, remembered, ctx);
  if (!member) return std::nullopt;
  return tape_[*member];
}

bool HeldJsonDocument::heldWholeNumberAt(std::uint32_t position, const model::Value& key, std::int64_t* remembered,
                                         std::int64_t& result, model::EvaluationContext& ctx) const {
  const std::optional<std::uint64_t> word = memberWordIn(position, key, remembered, ctx);
  if (!word) return false;
  const std::uint64_t w = *word;
  if (heldjson::kindOf(w) != heldjson::kSmallNumber) return false;
  // As numberAt reads it: a scale of 0 is a whole number.
  const std::size_t field = heldjson::fieldOf(w);
  if (field >> 22) return false;
  const auto magnitude = static_cast<std::int64_t>(field & ((std::size_t{1} << 21) - 1));
  result = (field >> 21) & 1 ? -magnitude : magnitude;
  return true;
}

bool HeldJsonDocument::heldAsciiTextAt(std::uint32_t position, const model::Value& key, std::int64_t* remembered,
                                       std::string_view& text, model::EvaluationContext& ctx) const {
  const std::optional<std::uint64_t> word = memberWordIn(position, key, remembered, ctx);
  if (!word) return false;
  const std::uint64_t w = *word;
  // As stringAt reads it: a text longer than the field is found by a walk, left to it.
  const std::size_t n = heldjson::fieldOf(w);
  if (heldjson::kindOf(w) != heldjson::kAscii || n == heldjson::kFieldMask) return false;
  text = std::string_view(reinterpret_cast<const char*>(data_ + heldjson::offsetOf(w) + 1), n);
  return true;
}

bool HeldJsonDocument::heldMemberPositions(const std::vector<std::uint32_t>& positions, const model::Value& key,
                                           std::vector<std::uint32_t>& members, model::EvaluationContext& ctx) const {
  // How far ahead of its walk an object's words are asked for.
  constexpr std::size_t kAhead = 8;
  members.resize(positions.size());
  // memberWordOf without a remembered position: the shape's first member of the name, found once
  // for each run of objects of one shape.
  const HeldJsonShape* known = nullptr;
  std::int64_t index = 0;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (i + kAhead < positions.size()) prefetch(positions[i + kAhead]);
    const std::size_t at = positions[i];
    if (!heldjson::isObject(heldjson::kindOf(tape_[at])) || countOf(at) == 0) return false;
    const HeldJsonShape& shape = shapeOf(at);
    if (&shape != known) {
      const std::optional<std::int64_t> found = findIn(shape, key, ctx);
      if (!found) return false;
      known = &shape;
      index = *found;
    }
    std::size_t member = contentOf(at);
    for (std::int64_t k = 0; k < index; ++k) member = after(member);
    if (member > UINT32_MAX) return false;
    members[i] = static_cast<std::uint32_t>(member);
  }
  return true;
}

std::optional<std::size_t> HeldJsonDocument::memberWordOf(std::size_t at, const model::Value& key,
                                                          std::int64_t* remembered,
                                                          model::EvaluationContext& ctx) const {
  const HeldJsonDocument& held = *this;
  if (held.countOf(at) == 0) return std::nullopt;
  const HeldJsonShape& shape = held.shapeOf(at);
  std::optional<std::int64_t> index;
  if (remembered && *remembered >= 0 && static_cast<std::size_t>(*remembered) < shape.names.size() &&
      model::ObjectSeq::nameOf(key, ctx).matches(shape.names[static_cast<std::size_t>(*remembered)])) {
    index = *remembered;
  } else {
    index = findIn(shape, key, ctx);
    if (!index) return std::nullopt;
    if (remembered) *remembered = *index;
  }
  std::size_t member = held.contentOf(at);
  for (std::int64_t i = 0; i < *index; ++i) member = held.after(member);
  return member;
}

model::ValueRef HeldJsonObjectSeq::selectValue(const model::Value& key, model::EvaluationContext& ctx) {
  const std::optional<std::int64_t> index = find(key, ctx);
  if (!index) return nullptr;
  return document_->valueAt(memberAt(*index));
}

std::optional<model::KeyValuePair> HeldJsonObjectSeq::apply(std::int64_t index, model::EvaluationContext&) {
  if (index < 0 || index >= size_) return std::nullopt;
  return model::KeyValuePair(shape_->keys[static_cast<std::size_t>(index)], document_->valueAt(memberAt(index)));
}

std::optional<model::ObjectSeqRef> HeldJsonObjectSeq::allKeyValuesOf(const model::Value& key,
                                                                     model::EvaluationContext& ctx) {
  return model::objectscan::allMatching(toIterator(ctx), key, ctx, true);
}

std::optional<model::KeyValuePair> HeldJsonObjectSeq::selectKeyValue(const model::Value& key,
                                                                     model::EvaluationContext& ctx) {
  const std::optional<std::int64_t> index = find(key, ctx);
  if (!index) return std::nullopt;
  return apply(*index, ctx);
}

model::KeyValueArray HeldJsonObjectSeq::toArray(model::EvaluationContext& ctx) {
  std::vector<model::KeyValuePair> pairs;
  pairs.reserve(static_cast<std::size_t>(size_));
  for (std::int64_t i = 0; i < size_; ++i) pairs.push_back(*apply(i, ctx));
  return std::make_shared<const std::vector<model::KeyValuePair>>(std::move(pairs));
}

namespace {
// The members in order, one step a member.
class HeldMembers final : public model::Iterator<model::KeyValuePair> {
 public:
  HeldMembers(const HeldJsonDocument* document, const HeldJsonShape& shape, std::size_t first,
              Ref<const RefCounted> holder)
      : document_(document), shape_(shape), at_(first), holder_(std::move(holder)) {}
  bool hasNext() override { return i_ < shape_.keys.size(); }
  model::KeyValuePair next() override {
    if (i_ >= shape_.keys.size()) throw model::NoSuchElementError();
    model::KeyValuePair pair(shape_.keys[i_++], document_->valueAt(at_));
    at_ = document_->after(at_);
    return pair;
  }

 private:
  const HeldJsonDocument* document_;  // kept by the holder
  const HeldJsonShape& shape_;
  std::size_t at_;
  std::size_t i_ = 0;
  Ref<const RefCounted> holder_;
};

class HeldElements final : public model::Iterator<model::ValueRef> {
 public:
  HeldElements(const HeldJsonDocument* document, std::size_t first, std::int64_t size, Ref<const RefCounted> holder)
      : document_(document), at_(first), left_(size), holder_(std::move(holder)) {}
  bool hasNext() override { return left_ > 0; }
  model::ValueRef next() override {
    if (left_ <= 0) throw model::NoSuchElementError();
    model::ValueRef value = document_->valueAt(at_);
    at_ = document_->after(at_);
    --left_;
    return value;
  }

 private:
  const HeldJsonDocument* document_;  // kept by the holder
  std::size_t at_;
  std::int64_t left_;
  Ref<const RefCounted> holder_;
};
}  // namespace

model::PairIteratorRef HeldJsonObjectSeq::toIterator(model::EvaluationContext&) {
  return makeRef<HeldMembers>(document_, *shape_, first_, Ref<const RefCounted>(this));
}

std::optional<model::IndexedSelection<model::KeyValuePair>> HeldJsonObjectSeq::keyValueOfWithIndex(
    const model::Value& key, model::EvaluationContext& ctx) {
  const std::optional<std::int64_t> index = find(key, ctx);
  if (!index) return std::nullopt;
  return model::IndexedSelection<model::KeyValuePair>{*index, *apply(*index, ctx), this};
}

std::optional<model::IndexedSelection<model::ValueRef>> HeldJsonObjectSeq::selectValueWithIndex(
    const model::Value& key, model::EvaluationContext& ctx) {
  const std::optional<std::int64_t> index = find(key, ctx);
  if (!index) return std::nullopt;
  return model::IndexedSelection<model::ValueRef>{*index, document_->valueAt(memberAt(*index)), this};
}

HeldJsonArraySeq::HeldJsonArraySeq(const model::Value& view, const HeldJsonDocument& document, std::size_t at)
    : view_(view.self()),
      document_(&document),
      first_(document_->contentOf(at)),
      size_(static_cast<std::int64_t>(document_->countOf(at))),
      flat_(document_->wordsOf(at) == static_cast<std::size_t>(size_)),
      lastAt_(first_) {
  if (!flat_ && size_ > heldjson::kWalkedElements) elements_ = document_->elementsOf(at);
}

std::size_t HeldJsonArraySeq::elementAt(std::int64_t index) {
  if (flat_) return first_ + static_cast<std::size_t>(index);
  if (elements_) return first_ + (*elements_)[static_cast<std::size_t>(index)];
  return walkedTo(*document_, first_, index, lastIndex_, lastAt_);
}

model::ValueRef HeldJsonArraySeq::apply(std::int64_t index, model::EvaluationContext&) {
  if (index < 0 || index >= size_) return nullptr;
  return document_->valueAt(elementAt(index));
}

model::ValueArray HeldJsonArraySeq::toArray() {
  std::vector<model::ValueRef> values;
  values.reserve(static_cast<std::size_t>(size_));
  std::size_t at = first_;
  for (std::int64_t i = 0; i < size_; ++i) {
    values.push_back(document_->valueAt(at));
    at = document_->after(at);
  }
  return model::SeqArraySeq::heldArray(std::move(values));
}

model::ValueIteratorRef HeldJsonArraySeq::toIterator() { return makeRef<HeldElements>(document_, first_, size_, Ref<const RefCounted>(this)); }

const model::HeldValues* HeldJsonArraySeq::heldElements(std::vector<std::uint32_t>& positions,
                                                         model::ValueRef& anchor) {
  const std::size_t from = positions.size();
  positions.reserve(from + static_cast<std::size_t>(size_));
  std::size_t at = first_;
  for (std::int64_t i = 0; i < size_; ++i) {
    if (!heldjson::isContainer(heldjson::kindOf(document_->wordAt(at))) || at > UINT32_MAX) {
      positions.resize(from);
      return nullptr;
    }
    positions.push_back(static_cast<std::uint32_t>(at));
    at = document_->after(at);
  }
  anchor = view_;
  return document_;
}

model::ValueSeqRef HeldJsonArraySeq::toSeq() { return makeRef<model::VectorSeq<model::ValueRef>>(toArray()); }

}  // namespace corvane::module

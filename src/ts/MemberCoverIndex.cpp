#include "ts/MemberCoverIndex.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "platform/math/BigDecimal.h"
#include "ts/TypeSteps.h"

namespace corvane::ts {

bool canonicalInteger(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  if (text.empty() || (text.front() == '0' && text.size() > 1)) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

NumberLiteralKey numberLiteralKey(std::string_view written, std::string& made) {
  if (canonicalInteger(written) && written.back() != '0') return NumberLiteralKey{'n', written};
  if (auto parsed = platform::BigDecimal::tryParse(written)) {
    made = parsed->stripTrailingZeros().toString();
    return NumberLiteralKey{'n', made};
  }
  return NumberLiteralKey{'x', written};
}

namespace {

std::uint64_t mixed(std::uint64_t hash, std::uint64_t value) {
  return hash ^ (value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2));
}

std::uint64_t textHash(char tag, std::string_view text) {
  return mixed(static_cast<unsigned char>(tag), std::hash<std::string_view>()(text));
}

enum Tag : std::uint64_t { kObject = 1, kProperty, kArray, kLeaf, kAny, kName, kKey };

constexpr std::uint8_t kFormOnly = 0;
constexpr std::uint8_t kNoLiteral = 1;
constexpr std::uint8_t kLiteral = 2;
constexpr std::uint8_t kWildcard = 3;

// The most tokens a member takes; a larger one (a type sharing its parts many times over, whose
// tokens would repeat them) is compared with every member.
constexpr int kTokens = 1024;

// The name of a property's key when it is a plain name (no attributes, no reference), else null.
const NameType* plainName(const KeyValuePairType& pair) {
  const auto* key = pair.key()->as<KeyType>();
  return key && key->attrs().empty() ? key->name()->as<NameType>() : nullptr;
}

// A total order of names (a pattern's absent name first), so two objects of the same names list
// them alike.
bool nameBefore(const std::optional<parser::QName>& a, const std::optional<parser::QName>& b) {
  if (!a || !b) return !a && b;
  if (a->name != b->name) return a->name < b->name;
  return a->ns < b->ns;
}

}  // namespace

MemberCoverIndex::MemberCoverIndex(const Types& members) {
  members_.reserve(members.size());
  tokens_.reserve(members.size() * 4);
  for (const CorvType* member : members) add(*member);
}

bool MemberCoverIndex::describe(const CorvType& type, Member& member, bool asOpen) {
  member.first = static_cast<std::uint32_t>(tokens_.size());
  int budget = kTokens;
  if (!flatten(type, budget, asOpen)) return false;
  member.count = static_cast<std::uint32_t>(tokens_.size()) - member.first;
  member.plain = true;
  for (std::uint32_t t = member.first; t < member.first + member.count; ++t) {
    member.shape = mixed(member.shape, tokens_[t].shape);
    member.formHash = mixed(mixed(member.formHash, tokens_[t].shape), tokens_[t].leaf);
  }
  return true;
}

bool MemberCoverIndex::plain(const CorvType& type) {
  Member member;
  const bool described = describe(type, member);
  tokens_.resize(member.first);
  return described;
}

void MemberCoverIndex::add(const CorvType& type) {
  const auto at = static_cast<std::uint32_t>(members_.size());
  members_.emplace_back();
  Member member;
  if (!describe(type, member)) {
    tokens_.resize(member.first);
    members_[at] = member;
    unplain_.push_back(at);
    return;
  }
  members_[at] = member;
  const std::uint32_t form = formOf(at, member.formHash);
  std::uint64_t literals = 0;
  project(members_[forms_[form].representative], member, literals);
  const auto [found, added] = bucketOf_.try_emplace(bucketKey(form, literals), static_cast<std::uint32_t>(buckets_.size()));
  if (added) buckets_.emplace_back();
  members_[at].bucket = found->second;
  Bucket& bucket = buckets_[found->second];
  if (bucket.first == kNone) {
    bucket.first = bucket.later = at;
  } else {
    members_[bucket.last].nextInBucket = at;
  }
  bucket.last = at;
}

bool MemberCoverIndex::flatten(const CorvType& type, int& budget, bool asOpen) {
  if (--budget < 0) return false;
  enterTypeStep();
  const auto at = tokens_.size();
  tokens_.emplace_back();
  Token token;
  const auto kind = static_cast<std::uint64_t>(type.kind());
  switch (type.kind()) {
    case TypeKind::Any:
      token.shape = kAny;
      token.leaf = kWildcard;
      break;
    case TypeKind::String: {
      const auto& value = type.as<StringType>()->value();
      token.shape = mixed(kLeaf, kind);
      token.leaf = value ? kLiteral : kNoLiteral;
      if (value) token.literal = textHash('s', *value);
      break;
    }
    case TypeKind::Boolean: {
      const auto& value = type.as<BooleanType>()->value();
      token.shape = mixed(kLeaf, kind);
      token.leaf = value ? kLiteral : kNoLiteral;
      if (value) token.literal = *value ? 2 : 1;
      break;
    }
    case TypeKind::Number: {
      const auto& value = type.as<NumberType>()->value();
      token.shape = mixed(kLeaf, kind);
      token.leaf = value ? kLiteral : kNoLiteral;
      if (value) {
        std::string made;
        const NumberLiteralKey key = numberLiteralKey(*value, made);
        token.literal = textHash(key.tag, key.text);
      }
      break;
    }
    case TypeKind::Null:
    case TypeKind::Binary:
    case TypeKind::Regex:
    case TypeKind::Range:
    case TypeKind::Period:
    case TypeKind::DateTime:
    case TypeKind::LocalDateTime:
    case TypeKind::LocalDate:
    case TypeKind::LocalTime:
    case TypeKind::Time:
    case TypeKind::TimeZone:
    case TypeKind::Uri: token.shape = mixed(kLeaf, kind); break;
    case TypeKind::Name: {
      // A name is equal to a name of the same qualified name (or none, a pattern's).
      const auto& value = type.as<NameType>()->value();
      token.shape = mixed(kName, value ? value->hashCode() : 1);
      break;
    }
    case TypeKind::Key: {
      // A key of a name and no attributes, as a property's key is compared.
      const auto& key = *type.as<KeyType>();
      const auto* name = key.attrs().empty() ? key.name()->as<NameType>() : nullptr;
      if (!name) return false;
      token.shape = mixed(kKey, name->value() ? name->value()->hashCode() : 1);
      break;
    }
    case TypeKind::Array:
      token.shape = kArray;
      if (!flatten(*type.as<ArrayType>()->of(), budget, asOpen)) return false;
      break;
    case TypeKind::Object: {
      const auto& object = *type.as<ObjectType>();
      const Properties& properties = object.properties();
      token.shape = mixed(mixed(kObject, object.close() && !asOpen ? 1 : 0), properties.size());
      // The properties by name: a name met twice makes the member one compared with every member
      // (a property of the other side may pair with either).
      std::vector<std::pair<const KeyValuePairType*, const NameType*>> named;
      named.reserve(properties.size());
      for (const KeyValuePairType* property : properties) {
        const NameType* name = plainName(*property);
        if (!name) return false;
        named.emplace_back(property, name);
      }
      std::sort(named.begin(), named.end(),
                [](const auto& a, const auto& b) { return nameBefore(a.second->value(), b.second->value()); });
      for (std::size_t i = 1; i < named.size(); ++i) {
        if (named[i - 1].second->value() == named[i].second->value()) return false;
      }
      for (const auto& [property, name] : named) {
        const auto pairAt = tokens_.size();
        if (--budget < 0) return false;
        tokens_.emplace_back();
        const auto& value = name->value();
        Token pair;
        pair.shape = mixed(mixed(kProperty, value ? value->hashCode() : 1),
                           (property->optional() ? 2 : 0) + (property->repeated() ? 1 : 0));
        if (!flatten(*property->value(), budget, asOpen)) return false;
        pair.end = static_cast<std::uint32_t>(tokens_.size());
        tokens_[pairAt] = pair;
      }
      break;
    }
    default: return false;
  }
  token.end = static_cast<std::uint32_t>(tokens_.size());
  tokens_[at] = token;
  return true;
}

bool MemberCoverIndex::sameForm(const Member& a, const Member& b) const {
  if (a.count != b.count) return false;
  for (std::uint32_t i = 0; i < a.count; ++i) {
    const Token& x = tokens_[a.first + i];
    const Token& y = tokens_[b.first + i];
    if (x.shape != y.shape || x.leaf != y.leaf) return false;
  }
  return true;
}

bool MemberCoverIndex::project(const Member& form, const Member& member, std::uint64_t& literals) const {
  std::uint64_t hash = 0;
  const std::uint32_t formEnd = form.first + form.count;
  const std::uint32_t memberEnd = member.first + member.count;
  std::uint32_t j = member.first;
  for (std::uint32_t i = form.first; i < formEnd; ++i) {
    if (j >= memberEnd) return false;
    const Token& x = tokens_[i];
    const Token& y = tokens_[j];
    if (x.leaf == kWildcard) {
      // Any covers the member's whole part there.
      j = y.end;
      continue;
    }
    if (x.shape != y.shape) return false;
    if (x.leaf == kLiteral) {
      if (y.leaf != kLiteral) return false;
      hash = mixed(hash, y.literal);
    }
    ++j;
  }
  if (j != memberEnd) return false;
  literals = hash;
  return true;
}

std::uint32_t MemberCoverIndex::formOf(std::uint32_t at, std::uint64_t formHash) {
  const auto [first, added] = formsByHash_.try_emplace(formHash, kNone);
  std::uint32_t last = kNone;
  for (std::uint32_t form = first->second; form != kNone; form = forms_[form].nextOfHash) {
    if (sameForm(members_[forms_[form].representative], members_[at])) return form;
    last = form;
  }
  const auto form = static_cast<std::uint32_t>(forms_.size());
  forms_.push_back(Form{at});
  if (last == kNone) {
    first->second = form;
  } else {
    forms_[last].nextOfHash = form;
  }
  const Member& member = members_[at];
  bool wildcard = false;
  for (std::uint32_t t = member.first; t < member.first + member.count && !wildcard; ++t) {
    wildcard = tokens_[t].leaf == kWildcard;
  }
  if (wildcard) {
    wildcards_.push_back(form);
  } else if (const auto [shaped, none] = formsByShape_.try_emplace(member.shape, form); !none) {
    // Linked in after the first form of the shape.
    forms_[form].nextOfShape = forms_[shaped->second].nextOfShape;
    forms_[shaped->second].nextOfShape = form;
  }
  return form;
}

std::uint64_t MemberCoverIndex::bucketKey(std::uint32_t form, std::uint64_t literals) {
  return mixed(mixed(0x51ed27UL, form), literals);
}

void MemberCoverIndex::bucketInto(std::uint32_t form, const Member& member) {
  std::uint64_t literals = 0;
  if (!project(members_[forms_[form].representative], member, literals)) return;
  if (auto found = bucketOf_.find(bucketKey(form, literals)); found != bucketOf_.end()) {
    if (std::find(found_.begin(), found_.end(), found->second) == found_.end()) found_.push_back(found->second);
  }
}

void MemberCoverIndex::bucketsFor(const Member& member) {
  found_.clear();
  if (auto shaped = formsByShape_.find(member.shape); shaped != formsByShape_.end()) {
    for (std::uint32_t form = shaped->second; form != kNone; form = forms_[form].nextOfShape) bucketInto(form, member);
  }
  for (std::uint32_t form : wildcards_) bucketInto(form, member);
}

void MemberCoverIndex::keep(std::size_t at) {
  const auto index = static_cast<std::uint32_t>(at);
  kept_.push_back(index);
  Member& member = members_[at];
  if (!member.plain) {
    unplainKept_.push_back(index);
    return;
  }
  Bucket& bucket = buckets_[member.bucket];
  if (bucket.firstKept == kNone) {
    bucket.firstKept = index;
  } else {
    members_[bucket.lastKept].nextKept = index;
  }
  bucket.lastKept = index;
}

}  // namespace corvane::ts

#include "ts/updaters/TypeUpdaters.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ts/TypeFixture.h"
#include "ts/TypeHelper.h"

namespace corvane::ts {
namespace {

using testing::TypeScript;

// The printed type without the padding the printer puts inside the braces of some objects.
std::string printedType(const CorvType& type) {
  std::string text = type.toString(false, false);
  for (const char* padded : {"{ ", "{| ", " }", " |}"}) {
    const std::string from = padded;
    std::string to = from;
    to.erase(to.find(' '), 1);
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) text.replace(at, from.size(), to);
  }
  return text;
}

// One case's path as text: steps `.a`, `.*a` (multi-field), `.@a` (attribute), `[]` (index).
struct CasePath {
  const char* steps;
  bool conditional = false;
  bool force = false;
};

// The tree the update rule builds for the paths, case i ending in a terminal of index i.
std::unique_ptr<RootFieldUpdater> updaterTree(const std::vector<CasePath>& paths) {
  auto root = RootFieldUpdater::apply();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    TypeUpdater* parent = root.get();
    std::string steps = paths[i].steps;
    std::size_t at = 0;
    while (at < steps.size()) {
      TypeUpdater* next = nullptr;
      if (steps.compare(at, 2, "[]") == 0) {
        at += 2;
        for (TypeUpdater* child : parent->children()) {
          if (!next && child->kind() == TypeUpdater::Kind::Index) next = child;
        }
        if (!next) next = &IndexFieldUpdater::apply(*parent);
      } else {
        ++at;  // the dot
        char form = steps[at] == '*' || steps[at] == '@' ? steps[at++] : '.';
        std::size_t end = steps.find_first_of(".[", at);
        if (end == std::string::npos) end = steps.size();
        parser::QName name{steps.substr(at, end - at)};
        at = end;
        if (form == '@') {
          const Updaters& place = parent->kind() == TypeUpdater::Kind::ObjectField
                                      ? static_cast<ObjectFieldUpdater*>(parent)->attributes()
                                      : parent->children();
          for (TypeUpdater* child : place) {
            if (!next && child->kind() == TypeUpdater::Kind::AttributeField &&
                static_cast<AttributeFieldUpdater*>(child)->name() == name) {
              next = child;
            }
          }
          if (!next) next = &AttributeFieldUpdater::apply(name, *parent);
        } else {
          for (TypeUpdater* child : parent->children()) {
            if (!next && child->kind() == TypeUpdater::Kind::ObjectField &&
                static_cast<ObjectFieldUpdater*>(child)->name() == std::optional<parser::QName>(name)) {
              next = child;
            }
          }
          if (!next) next = &ObjectFieldUpdater::apply(name, form == '*', *parent);
        }
      }
      if (paths[i].force) next->forceCreate(true);
      parent = next;
    }
    TerminalNodeUpdater::apply(static_cast<std::int32_t>(i), paths[i].conditional, paths[i].force, *parent);
  }
  return root;
}

// Updates as data: the header declares T; case i's new value is the type named newValues[i]
// (none: the function gives no type); the calls name the case and the type its path reached.
TEST(TypeUpdatersTest, PathsRebuildTheTypeTheyReach) {
  struct Case {
    const char* header;
    std::vector<CasePath> paths;
    std::vector<const char*> newValues;
    const char* expected;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"type T = {a: String, b: Number}", {{".a"}}, {"Number"}, "{a: Number, b: Number}", {"0:String"}},
      {"type T = {| a: String |}", {{".a"}}, {"Number"}, "{|a: Number|}", {"0:String"}},
      // A path the type lacks leaves it; forced, the field is made from a Null current value.
      {"type T = {a: String}", {{".c"}}, {"Number"}, "{a: String}", {}},
      {"type T = {a: String}", {{".c", false, true}}, {"Number"}, "{a: String, c: Number}", {"0:Null"}},
      // Forcing makes an optional field required; an optional attribute stays optional.
      {"type T = {a?: String}", {{".a", false, true}}, {"Number"}, "{a: Number}", {"0:String"}},
      {"type T = {a @(x?: String): Number}", {{".a.@x", false, true}}, {"Boolean"}, "{a @(x?: Boolean): Number}",
       {"0:String"}},
      {"type T = {a @(x: String): Number}", {{".a.@x"}, {".a.@x", true}}, {"Boolean", "Null"},
       "{a @(x: Boolean | Null): Number}", {"0:String", "1:String"}},
      {"type T = {a: Number}", {{".a.@x", false, true}}, {"String"}, "{a @(x: String): Number}", {"0:Null"}},
      // A conditional case keeps the old type possible, first.
      {"type T = {a: String}", {{".a", true}}, {"Number"}, "{a: String | Number}", {"0:String"}},
      {"type T = {a: String}", {{".a"}, {".a"}}, {"Number", "Boolean"}, "{a: Number | Boolean}",
       {"0:String", "1:String"}},
      {"type T = {a: String}", {{".a"}, {".a", true}}, {"Number", "Boolean"}, "{a: Number | Boolean}",
       {"0:String", "1:String"}},
      // An unconditional replacement of a field hides longer paths through it, in either order.
      {"type T = {a: {b: String}}", {{".a"}, {".a.b"}}, {"Number", "Boolean"}, "{a: Number}", {"0:{b: String}"}},
      {"type T = {a: {b: String}}", {{".a.b"}, {".a"}}, {"Boolean", "Number"}, "{a: Number}", {"1:{b: String}"}},
      {"type T = {a: {b: String}}", {{".a", true}, {".a.b"}}, {"Number", "Boolean"}, "{a: {b: Boolean} | Number}",
       {"0:{b: String}", "1:String"}},
      // A repeated field: a single-field step changes the first of them only.
      {"type T = {a*: String}", {{".a"}}, {"Number"}, "{a*: Number | String}", {"0:String"}},
      {"type T = {a*: String}", {{".*a"}}, {"Number"}, "{a*: Number}", {"0:String"}},
      // Index steps change one item: the old item type stays.
      {"type T = Array<String>", {{"[]"}}, {"Number"}, "Array<Number | String>", {"0:String"}},
      {"type T = Array<String>", {{"[]"}, {"[]"}}, {"Number", "Boolean"}, "Array<Number | Boolean | String>",
       {"0:String", "1:String"}},
      {"type T = {a: Array<{b: String}>}", {{".a[].b"}}, {"Number"}, "{a: Array<{b: Number} | {b: String}>}",
       {"0:String"}},
      // Unions per member; references followed; intersections resolved first.
      {"type T = {a: String} | {a: Boolean}", {{".a"}}, {"Number"}, "{a: Number}", {"0:String", "0:Boolean"}},
      {"type T = {a: String} | Number", {{".a"}}, {"Null"}, "{a: Null} | Number", {"0:String"}},
      {"type R = {a: String}\ntype T = R", {{".a"}}, {"Number"}, "{a: Number}", {"0:String"}},
      {"type T = {a: String} & {b: Number}", {{".b"}}, {"Boolean"}, "{a: String, b: Boolean}", {"0:Number"}},
      // Field paths on types without fields change nothing and call nothing.
      {"type T = String", {{".a"}}, {"Number"}, "String", {}},
      {"type T = Any", {{".a"}}, {"Number"}, "Any", {}},
      // No new type: the part keeps its type.
      {"type T = {a: String}", {{".a"}}, {nullptr}, "{a: String}", {"0:String"}},
      // A forced part reached through a field and an index under one parent: object or array.
      {"type T = {a: String}", {{".c.d", false, true}, {".c[]", false, true}}, {"Number", "Boolean"},
       "{a: String, c: {d: Number} | Array<Boolean>}", {"0:Null", "1:Null"}},
  };
  for (const auto& c : cases) {
    TypeScript script(c.header);
    TypeArena arena;
    TypeHelper helper(arena);
    std::vector<std::string> calls;
    UpdateFunction function = [&](const std::string& index, const CorvType& current) -> const CorvType* {
      calls.push_back(index + ":" + printedType(current));
      const char* name = c.newValues[std::stoul(index)];
      return name ? CorvType::getSimpleType(name) : nullptr;
    };
    auto root = updaterTree(c.paths);
    const CorvType& declared = script.declared("T");
    const std::string before = declared.toString(false, false);
    const CorvType* updated = UpdaterDispatcher(helper).dispatchUpdate(declared, root->children(), function);
    ASSERT_NE(updated, nullptr) << c.header;
    EXPECT_EQ(printedType(*updated), c.expected) << c.header << " / " << c.paths.front().steps;
    EXPECT_EQ(calls, c.calls) << c.header << " / " << c.paths.front().steps;
    // The declared type is never changed.
    EXPECT_EQ(declared.toString(false, false), before) << c.header;
  }
}

TEST(TypeUpdatersTest, TheRebuiltObjectKeepsFlagsLocationAndMetadata) {
  TypeScript script("type T = {- a: String -}");
  TypeArena arena;
  TypeHelper helper(arena);
  const CorvType& declared = script.declared("T");
  auto root = updaterTree({{".a"}});
  UpdateFunction function = [](const std::string&, const CorvType&) { return CorvType::getSimpleType("Number"); };
  const auto* updated = UpdaterDispatcher(helper).dispatchUpdate(declared, root->children(), function)->as<ObjectType>();
  ASSERT_NE(updated, nullptr);
  EXPECT_TRUE(updated->ordered());
  EXPECT_EQ(updated->location()->locationString(), declared.location()->locationString());
}

TEST(TypeUpdatersTest, FieldAndMultiFieldStepsShareTheFirstUpdater) {
  auto root = updaterTree({{".a"}, {".*a"}});
  ASSERT_EQ(root->children().size(), 1u);
  const auto* field = static_cast<const ObjectFieldUpdater*>(root->children().front());
  EXPECT_FALSE(field->multiField());
  EXPECT_EQ(field->children().size(), 2u);
}

TEST(TypeUpdatersTest, AReferenceCycleThroughAUnionEndsUnchanged) {
  TypeScript script("type A = B | {a: String}\ntype B = A | Number");
  TypeArena arena;
  TypeHelper helper(arena);
  auto root = updaterTree({{".a"}});
  UpdateFunction function = [](const std::string&, const CorvType&) { return CorvType::getSimpleType("Number"); };
  const CorvType* updated = UpdaterDispatcher(helper).dispatchUpdate(script.declared("A"), root->children(), function);
  ASSERT_NE(updated, nullptr);
  EXPECT_EQ(printedType(*updated), "Number | {a: Number}");
}

}  // namespace
}  // namespace corvane::ts

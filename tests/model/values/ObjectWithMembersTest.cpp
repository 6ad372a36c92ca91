#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "model/structure/InlineArrayObjectSeq.h"
#include "model/values/ObjectValue.h"
#include "support/ValueFixtures.h"
#include "support/counting/CountingHooks.h"

namespace corvane::model {
namespace {

// Objects made with their members in one allocation (ObjectValues::members, then ofMembers): each
// way the value and its members can go frees every member value once, and the members read the
// same while any handle keeps them. A room of up to three members is a small room, taken from the
// thread's list (no allocation once the list holds one); a larger one is one heap allocation.
class ObjectWithMembersTest : public testing::ValueTest {
 protected:
  std::vector<std::string> texts(ObjectSeq& seq) {
    std::vector<std::string> out;
    for (PairIteratorRef it = seq.toIterator(ctx()); it->hasNext();) {
      const KeyValuePair pair = it->next();
      out.push_back(pair.key()->toString() + "=" + pair.value()->toString());
    }
    return out;
  }
};

enum class Order { ObjectOnly, MembersOutlive, MembersOnly, SecondObject };

TEST_F(ObjectWithMembersTest, EveryOrderOfGoingFreesTheMembersOnce) {
  struct Case {
    const char* what;
    Order order;
    std::size_t members;
  };
  const Case cases[] = {
      {"the object goes first", Order::ObjectOnly, 3},
      {"an empty object", Order::ObjectOnly, 0},
      {"its members outlive it", Order::MembersOutlive, 2},
      {"members no object was made of", Order::MembersOnly, 2},
      {"a second object over the same members", Order::SecondObject, 3},
      {"more members than a small room holds", Order::ObjectOnly, 6},
      {"more members than a small room holds, outliving it", Order::MembersOutlive, 6},
  };
  for (const Case& c : cases) {
    std::vector<ValueRef> watched;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < c.members; ++i) {
      watched.push_back(num(static_cast<std::int64_t>(i) + 10));
      expected.push_back("k" + std::to_string(i) + "=" + std::to_string(i + 10));
    }
    Ref<InlineArrayObjectSeq> members;
    {
      // (A small room given back, so that the thread's list holds one.)
      Ref<InlineArrayObjectSeq> warm = ObjectValues::members(0);
    }
    {
      testing::CountingScope counted;
      members = ObjectValues::members(c.members);
#if defined(__SANITIZE_ADDRESS__)
      const bool small = false;  // (every room from the heap)
#else
      const bool small = c.members <= 3;
#endif
      EXPECT_EQ(counted.allocations(), small ? 0u : 1u) << c.what;
    }
    for (std::size_t i = 0; i < c.members; ++i) members->add(key(("k" + std::to_string(i)).c_str()), watched[i]);
    const ObjectSeq* const made = members.get();

    ValueRef object;
    ValueRef second;
    ObjectSeqRef kept;
    if (c.order != Order::MembersOnly) {
      Ref<InlineArrayObjectSeq> handle = c.order == Order::SecondObject ? members : std::move(members);
      testing::CountingScope counted;
      object = ObjectValues::ofMembers(std::move(handle), {});
      // Made in the members' room: no allocation of its own.
      EXPECT_EQ(counted.allocations(), 0u) << c.what;
    }
    if (c.order == Order::SecondObject) {
      testing::CountingScope counted;
      second = ObjectValues::ofMembers(std::move(members), {});
      // The room is taken: the second object is one of its own.
      EXPECT_EQ(counted.allocations(), 1u) << c.what;
      EXPECT_EQ(texts(*second->evaluate(ctx()).as<ObjectSeqRef>()), expected) << c.what;
    }
    if (object) {
      // The plain object class, which the fast paths know by its exact type.
      EXPECT_EQ(typeid(*object), typeid(ObjectSeqObjectValue)) << c.what;
      EXPECT_EQ(object->evaluate(ctx()).as<ObjectSeqRef>().get(), made) << c.what;
      EXPECT_EQ(texts(*object->evaluate(ctx()).as<ObjectSeqRef>()), expected) << c.what;
    }
    if (c.order == Order::MembersOutlive) kept = object->evaluate(ctx()).as<ObjectSeqRef>();

    std::vector<std::uint32_t> before;
    for (const ValueRef& value : watched) before.push_back(value->refCount());
    object = nullptr;
    // Gone with the object, or still held by the members that outlive it.
    for (std::size_t i = 0; i < watched.size(); ++i) {
      EXPECT_EQ(watched[i]->refCount(), c.order == Order::ObjectOnly ? 1u : before[i]) << c.what;
    }
    if (kept) {
      EXPECT_EQ(texts(*kept), expected) << c.what;
    }
    if (second) {
      EXPECT_EQ(texts(*second->evaluate(ctx()).as<ObjectSeqRef>()), expected) << c.what;
    }
    kept = nullptr;
    second = nullptr;
    members = nullptr;
    for (const ValueRef& value : watched) EXPECT_EQ(value->refCount(), 1u) << c.what;
  }
}

}  // namespace
}  // namespace corvane::model

#include "core/Casting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane::core {
namespace {

// A small class graph with every shape dynCast distinguishes: final leaves, a base with
// subclasses, an interface reached by a cross cast, a virtual base.
struct Root {
  virtual ~Root() = default;
};
struct Interface {
  virtual ~Interface() = default;
};
struct Shared {
  virtual ~Shared() = default;
};
struct Mid : Root {};
struct Leaf final : Mid, Interface {};
struct Other final : Root {};
struct Joined final : virtual Shared, Root {};
// Root twice, once in each side: the answer depends on which Root part is seen.
struct Left : Root {};
struct Right : Root {};
struct Twice final : Left, Right {};

// dynCast<T> from every object, through a Root pointer and a const one, answers what
// dynamic_cast answers, the first time and when the answer is recorded.
template <class T>
void expectAsDynamicCast(const std::vector<Root*>& objects, const std::string& target) {
  for (int round = 0; round < 3; ++round) {
    for (std::size_t k = 0; k < objects.size(); ++k) {
      Root* object = objects[k];
      const Root* constant = object;
      EXPECT_EQ(dynCast<T>(object), dynamic_cast<T*>(object)) << target << ", object " << k << ", round " << round;
      EXPECT_EQ(dynCast<const T>(constant), dynamic_cast<const T*>(constant)) << target << ", object " << k;
    }
  }
}

TEST(CastingTest, AnswersAsDynamicCastForEveryTargetShape) {
  Leaf leaf;
  Other other;
  Mid mid;
  Joined joined;
  Twice twice;
  Twice another;
  const std::vector<Root*> objects{&leaf,
                                   &other,
                                   &mid,
                                   &joined,
                                   static_cast<Left*>(&twice),
                                   static_cast<Right*>(&twice),
                                   static_cast<Right*>(&another),
                                   static_cast<Left*>(&another),
                                   nullptr};
  expectAsDynamicCast<Leaf>(objects, "final leaf");
  expectAsDynamicCast<Other>(objects, "final sibling");
  expectAsDynamicCast<Joined>(objects, "final, with a virtual base");
  expectAsDynamicCast<Mid>(objects, "base with a subclass");
  expectAsDynamicCast<Interface>(objects, "interface (cross cast)");
  expectAsDynamicCast<Shared>(objects, "virtual base");
  expectAsDynamicCast<Left>(objects, "one side of a class with two Root parts");
  expectAsDynamicCast<Right>(objects, "the other side");
  expectAsDynamicCast<Twice>(objects, "final, with two Root parts");
  // From a virtual base, where no static cast exists.
  Shared* shared = &joined;
  EXPECT_EQ(dynCast<Joined>(shared), &joined);
  EXPECT_EQ(dynCast<Joined>(static_cast<Shared*>(nullptr)), nullptr);
}

// Classes of one cast's own, more of them than it keeps records for.
struct ManyBase {
  virtual ~ManyBase() = default;
};
struct ManyTarget : ManyBase {};
template <int N>
struct Many : std::conditional_t<N % 2 == 0, ManyTarget, ManyBase> {};

template <int... N>
std::vector<std::unique_ptr<ManyBase>> manyObjects(std::integer_sequence<int, N...>) {
  std::vector<std::unique_ptr<ManyBase>> made;
  (made.push_back(std::make_unique<Many<N>>()), ...);
  return made;
}

TEST(CastingTest, ClassesBeyondTheRecordsTakeThePlainCast) {
  const std::vector<std::unique_ptr<ManyBase>> objects = manyObjects(std::make_integer_sequence<int, 80>());
  for (int round = 0; round < 3; ++round) {
    for (std::size_t k = 0; k < objects.size(); ++k) {
      ManyBase* object = objects[k].get();
      EXPECT_EQ(dynCast<ManyTarget>(object), dynamic_cast<ManyTarget*>(object)) << k << ", round " << round;
    }
  }
}

TEST(CastingTest, AFinalTargetIsFoundAtItsOwnAddress) {
  // Leaf's Interface part is not at the object's start: the cast adjusts the pointer.
  Leaf leaf;
  Interface* through = &leaf;
  ASSERT_NE(static_cast<void*>(through), static_cast<void*>(&leaf));
  EXPECT_EQ(dynCast<Leaf>(through), &leaf);
  Root* root = &leaf;
  EXPECT_EQ(dynCast<Leaf>(root), &leaf);
}

}  // namespace
}  // namespace corvane::core

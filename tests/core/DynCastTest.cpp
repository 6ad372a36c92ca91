#include "core/DynCast.h"

#include <gtest/gtest.h>

#include <string>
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

// dynCast<T> from every object, through a Root pointer and a const one, answers what
// dynamic_cast answers.
template <class T>
void expectAsDynamicCast(const std::vector<Root*>& objects, const std::string& target) {
  for (std::size_t k = 0; k < objects.size(); ++k) {
    Root* object = objects[k];
    const Root* constant = object;
    EXPECT_EQ(dynCast<T>(object), dynamic_cast<T*>(object)) << target << ", object " << k;
    EXPECT_EQ(dynCast<const T>(constant), dynamic_cast<const T*>(constant)) << target << ", object " << k;
  }
}

TEST(DynCastTest, AnswersAsDynamicCastForEveryTargetShape) {
  Leaf leaf;
  Other other;
  Mid mid;
  Joined joined;
  const std::vector<Root*> objects{&leaf, &other, &mid, &joined, nullptr};
  expectAsDynamicCast<Leaf>(objects, "final leaf");
  expectAsDynamicCast<Other>(objects, "final sibling");
  expectAsDynamicCast<Joined>(objects, "final, with a virtual base");
  expectAsDynamicCast<Mid>(objects, "base with a subclass");
  expectAsDynamicCast<Interface>(objects, "interface (cross cast)");
  expectAsDynamicCast<Shared>(objects, "virtual base");
  // From a virtual base, where no static cast exists.
  Shared* shared = &joined;
  EXPECT_EQ(dynCast<Joined>(shared), &joined);
  EXPECT_EQ(dynCast<Joined>(static_cast<Shared*>(nullptr)), nullptr);
}

TEST(DynCastTest, AFinalTargetIsFoundAtItsOwnAddress) {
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

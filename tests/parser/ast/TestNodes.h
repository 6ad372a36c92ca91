#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "parser/ast/NodeImpl.h"
#include "parser/location/CorvLocation.h"

// Node classes for the tests of the node base, written as the node classes of the engine are.
namespace corvane::parser::testnodes {

// A labelled node with a list of children and an optional extra child.
class TestNode : public NodeImpl<TestNode>, public MutableAstNode {
 public:
  explicit TestNode(std::string label, AstNodes kids = {}, AstNode* extra = nullptr)
      : label_(std::move(label)), kids_(std::move(kids)), extra_(extra) {}

  const std::string& label() const { return label_; }
  const AstNodes& kids() const { return kids_; }
  AstNode* extra() const { return extra_; }
  void setExtra(AstNode* extra) {
    extra_ = extra;
    childrenChanged();
  }
  void update(AstNode* child, AstNode* replacement) override { replaceChild(child, replacement); }
  void updateAll(AstNode* child, AstNode* replacement) { replaceChild(child, replacement, ReplacePolicy::All); }

  static constexpr auto fields() {
    return std::tuple{field("label", &TestNode::label_), field("kids", &TestNode::kids_).replaceable(1),
                      field("extra", &TestNode::extra_).replaceable(0)};
  }

 private:
  std::string label_;
  AstNodes kids_;
  AstNode* extra_;
};

// A placeholder-like class derived from a record class: it compares as a TestNode.
class DerivedTestNode final : public TestNode {
 public:
  explicit DerivedTestNode(std::string note) : TestNode("fixed"), note_(std::move(note)) {}
  const std::string& note() const { return note_; }

 protected:
  Shell cloneShell(core::Arena& arena) const override { return {arena.make<DerivedTestNode>(note_), true}; }

 private:
  std::string note_;
};

// Another record class with the same fields, never equal to a TestNode.
class OtherNode final : public NodeImpl<OtherNode> {
 public:
  explicit OtherNode(std::string label) : label_(std::move(label)) {}
  static constexpr auto fields() { return std::tuple{field("label", &OtherNode::label_)}; }

 private:
  std::string label_;
};

// A container whose location is the span of its items; the body must be a TestNode.
class TestList final : public NodeImpl<TestList, ContainerNode>, public MutableAstNode {
 public:
  explicit TestList(AstNodes items, TestNode* head = nullptr) : items_(std::move(items)), head_(head) {}
  const AstNodes& items() const { return items_; }
  TestNode* head() const { return head_; }
  void update(AstNode* child, AstNode* replacement) override { replaceChild(child, replacement); }
  static constexpr auto fields() {
    return std::tuple{field("items", &TestList::items_).replaceable(), field("head", &TestList::head_).replaceable()};
  }

 private:
  AstNodes items_;
  TestNode* head_;
};

// The nodes of a tree in pre-order.
inline std::vector<const AstNode*> preorder(const AstNode* root) {
  std::vector<const AstNode*> out;
  std::vector<const AstNode*> stack{root};
  while (!stack.empty()) {
    const AstNode* n = stack.back();
    stack.pop_back();
    out.push_back(n);
    AstNodes kids = n->children();
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
  return out;
}

inline CorvLocationRef spanAt(int start, int end, const char* resource = "r") {
  return CorvLocation::make(NoSourcePosition::make(start, 1, start + 1), NoSourcePosition::make(end, 1, end + 1),
                            ResourceIdentifier(resource));
}

}  // namespace corvane::parser::testnodes

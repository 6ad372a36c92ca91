#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ts/CorvType.h"

namespace corvane::ts {

class ObjectSelectionPath;

// Where inside two compared types a check failed: user[*].id, (_,_) -> String, (_, cb: T.x).
// Immutable; every extension is a new path in the given arena.
class SelectionPath {
 public:
  enum class Kind { RETURN_TYPE, FIELD, ARRAY };

  virtual ~SelectionPath() = default;
  virtual const SelectionPath* field(TypeArena& arena, std::string name) const = 0;
  virtual const SelectionPath* itemArray(TypeArena& arena) const = 0;
  virtual const SelectionPath* returnType(TypeArena& arena, std::size_t parameterCount,
                                          const CorvType& result) const = 0;
  virtual const SelectionPath* arg(TypeArena& arena, std::string name, const CorvType* type,
                                   std::int32_t index) const = 0;
  virtual bool isEmpty() const = 0;
  virtual std::string toString() const = 0;
  virtual bool equals(const SelectionPath& other) const = 0;
  std::size_t hashCode() const { return std::hash<std::string>{}(toString()); }
};

// A path of steps, each path its last step on the path before it (which lives as long, in the
// same arena or longer): a walk down n levels makes n steps, not n * n / 2.
class ObjectSelectionPath final : public SelectionPath {
 public:
  using Step = std::pair<std::string, Kind>;
  // The empty path.
  ObjectSelectionPath() = default;
  ObjectSelectionPath(const ObjectSelectionPath* before, Step last)
      : before_(before), last_(std::move(last)), size_(before ? before->size_ + 1 : 1) {}

  // The steps, the first first.
  std::vector<Step> elements() const;
  const ObjectSelectionPath* withStep(TypeArena& arena, std::string text, Kind kind) const;

  const SelectionPath* field(TypeArena& arena, std::string name) const override {
    return withStep(arena, std::move(name), Kind::FIELD);
  }
  const SelectionPath* itemArray(TypeArena& arena) const override { return withStep(arena, "[*]", Kind::ARRAY); }
  const SelectionPath* returnType(TypeArena& arena, std::size_t parameterCount, const CorvType& result) const override;
  const SelectionPath* arg(TypeArena& arena, std::string name, const CorvType* type, std::int32_t index) const override;
  bool isEmpty() const override { return size_ == 0; }
  std::string toString() const override;
  bool equals(const SelectionPath& other) const override;

 private:
  const ObjectSelectionPath* before_ = nullptr;
  Step last_;
  std::size_t size_ = 0;
};

// A path into one parameter of a function type, continuing inside it.
class ArgumentSelectionPath final : public SelectionPath {
 public:
  ArgumentSelectionPath(const SelectionPath* previousPath, std::string name, const CorvType* corvType,
                        std::int32_t argumentIndex, const ObjectSelectionPath* childExpression)
      : previousPath_(previousPath),
        name_(std::move(name)),
        corvType_(corvType),
        argumentIndex_(argumentIndex),
        childExpression_(childExpression) {}

  const SelectionPath* previousPath() const noexcept { return previousPath_; }
  const std::string& name() const noexcept { return name_; }
  const CorvType* corvType() const noexcept { return corvType_; }
  std::int32_t argumentIndex() const noexcept { return argumentIndex_; }
  const ObjectSelectionPath* childExpression() const noexcept { return childExpression_; }

  const SelectionPath* field(TypeArena& arena, std::string name) const override;
  const SelectionPath* itemArray(TypeArena& arena) const override;
  const SelectionPath* returnType(TypeArena& arena, std::size_t parameterCount, const CorvType& result) const override;
  const SelectionPath* arg(TypeArena& arena, std::string name, const CorvType* type, std::int32_t index) const override;
  bool isEmpty() const override { return false; }
  std::string toString() const override;
  bool equals(const SelectionPath& other) const override;

 private:
  const SelectionPath* previousPath_;
  std::string name_;
  const CorvType* corvType_;
  std::int32_t argumentIndex_;
  const ObjectSelectionPath* childExpression_;
};

}  // namespace corvane::ts

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "parser/ast/QName.h"
#include "ts/Types.h"

namespace corvane::ts {

class TypeHelper;
class TypeUpdater;

// The updaters of one tree level, in insertion order (owned by their parent).
using Updaters = std::vector<TypeUpdater*>;

// The type of a case's new value: the case index (decimal text) and the type its path reaches;
// null leaves the type as it was.
using UpdateFunction = std::function<const CorvType*(const std::string& caseIndex, const CorvType& current)>;

// One node of the tree that merges the paths of an update's cases. A node owns its children; the
// tree is built for one resolution and dropped after it.
class TypeUpdater {
 public:
  enum class Kind : std::uint8_t { Root, ObjectField, AttributeField, Index, Terminal };

  TypeUpdater(const TypeUpdater&) = delete;
  TypeUpdater& operator=(const TypeUpdater&) = delete;
  virtual ~TypeUpdater() = default;

  Kind kind() const noexcept { return kind_; }
  // Takes the child; returns it.
  virtual TypeUpdater& addChild(std::unique_ptr<TypeUpdater> child);
  const Updaters& children() const noexcept { return children_; }
  bool forceCreate() const noexcept { return forceCreate_; }
  void forceCreate(bool force) noexcept { forceCreate_ = force; }

 protected:
  explicit TypeUpdater(Kind kind, bool forceCreate = false) : kind_(kind), forceCreate_(forceCreate) {}
  TypeUpdater& own(std::unique_ptr<TypeUpdater> child, Updaters& list);

  Updaters children_;

 private:
  std::vector<std::unique_ptr<TypeUpdater>> owned_;
  Kind kind_;
  bool forceCreate_;
};

// The updated value itself.
class RootFieldUpdater final : public TypeUpdater {
 public:
  RootFieldUpdater() : TypeUpdater(Kind::Root) {}
  static std::unique_ptr<RootFieldUpdater> apply() { return std::make_unique<RootFieldUpdater>(); }
};

// One field of an object; without a name (a dynamic field name) any field. Attribute updaters
// attached to it act on the field's key.
class ObjectFieldUpdater final : public TypeUpdater {
 public:
  ObjectFieldUpdater(std::optional<parser::QName> name, bool multiField)
      : TypeUpdater(Kind::ObjectField), name_(std::move(name)), multiField_(multiField) {}
  static std::unique_ptr<ObjectFieldUpdater> apply(std::optional<parser::QName> name, bool multiField) {
    return std::make_unique<ObjectFieldUpdater>(std::move(name), multiField);
  }
  static ObjectFieldUpdater& apply(std::optional<parser::QName> name, bool multiField, TypeUpdater& parent);

  TypeUpdater& addChild(std::unique_ptr<TypeUpdater> child) override;
  const std::optional<parser::QName>& name() const noexcept { return name_; }
  const Updaters& attributes() const noexcept { return attributes_; }
  bool multiField() const noexcept { return multiField_; }
  // A property whose key is a named key this updater selects (any name when it has none).
  bool accepts(const KeyValuePairType& property) const;

 private:
  std::optional<parser::QName> name_;
  Updaters attributes_;
  bool multiField_;
};

// One attribute of a field's key.
class AttributeFieldUpdater final : public TypeUpdater {
 public:
  explicit AttributeFieldUpdater(parser::QName name) : TypeUpdater(Kind::AttributeField), name_(std::move(name)) {}
  static std::unique_ptr<AttributeFieldUpdater> apply(parser::QName name) {
    return std::make_unique<AttributeFieldUpdater>(std::move(name));
  }
  static AttributeFieldUpdater& apply(parser::QName name, TypeUpdater& parent);

  const parser::QName& name() const noexcept { return name_; }
  // Only an attribute with a known name this updater selects.
  bool accepts(const NameValuePairType& attribute) const;

 private:
  parser::QName name_;
};

// The items of an array (which index is not kept).
class IndexFieldUpdater final : public TypeUpdater {
 public:
  IndexFieldUpdater() : TypeUpdater(Kind::Index) {}
  static std::unique_ptr<IndexFieldUpdater> apply() { return std::make_unique<IndexFieldUpdater>(); }
  static IndexFieldUpdater& apply(TypeUpdater& parent);
};

// The end of one case's path: the case (counted from 0), whether it has a condition, its force flag.
class TerminalNodeUpdater final : public TypeUpdater {
 public:
  TerminalNodeUpdater(std::int32_t caseIndex, bool conditional, bool forceCreate)
      : TypeUpdater(Kind::Terminal, forceCreate), caseIndex_(caseIndex), conditional_(conditional) {}
  static std::unique_ptr<TerminalNodeUpdater> apply(std::int32_t caseIndex, bool conditional, bool forceCreate) {
    return std::make_unique<TerminalNodeUpdater>(caseIndex, conditional, forceCreate);
  }
  static TerminalNodeUpdater& apply(std::int32_t caseIndex, bool conditional, bool forceCreate, TypeUpdater& parent);

  std::int32_t caseIndex() const noexcept { return caseIndex_; }
  bool conditional() const noexcept { return conditional_; }
  // The case's new value for the type (the type itself when the function gives none).
  const CorvType* update(const CorvType& type, const UpdateFunction& function) const;

 private:
  std::int32_t caseIndex_;
  bool conditional_;
};

// Rebuilds a type along one level of an updater tree: every part a case's path reaches gets the
// case's new value, parts the type lacks are created where a path forces them, and a path that
// does not fit the type leaves that part as it was. Reports nothing; never changes the type it is
// given (new types go into the helper's arena).
class UpdaterDispatcher {
 public:
  explicit UpdaterDispatcher(const TypeHelper& helper) : helper_(helper) {}

  const CorvType* dispatchUpdate(const CorvType& type, const Updaters& updaters, const UpdateFunction& function) const;
  // The structural step for objects, keys and arrays; any other type as it is.
  const CorvType* doUpdate(const CorvType& type, const Updaters& updaters, const UpdateFunction& function) const;
  // The type of a missing part the forced updaters bring into existence.
  const CorvType* create(const Updaters& updaters, const UpdateFunction& function) const;
  const CorvType* doCreate(const Updaters& updaters, const UpdateFunction& function) const;
  std::vector<const NameValuePairType*> createAttributes(const Updaters& updaters, const UpdateFunction& function) const;

  const KeyValuePairType* update(const ObjectFieldUpdater& field, const KeyValuePairType& property,
                                 const UpdateFunction& function) const;
  const KeyValuePairType* createKVP(const ObjectFieldUpdater& field, const UpdateFunction& function) const;
  const NameValuePairType* update(const AttributeFieldUpdater& attribute, const NameValuePairType& pair,
                                  const UpdateFunction& function) const;
  const NameValuePairType* createNameValuePair(const AttributeFieldUpdater& attribute,
                                               const UpdateFunction& function) const;

 private:
  // `shaping`: the references, unions and intersections met at this level, so a cycle of them
  // (a union holding a reference back to itself) ends with the type unchanged.
  const CorvType* dispatch(const CorvType& type, const Updaters& updaters, const UpdateFunction& function,
                           std::vector<const CorvType*>& shaping) const;
  // The result with the location and metadata of `from` (on a copy when it is another object).
  const CorvType* withInformationOf(const CorvType& from, const CorvType* result) const;

  const TypeHelper& helper_;
};

}  // namespace corvane::ts

#pragma once

#include "core/Ref.h"

// Forward declarations of the value model's contracts, for headers that only pass them around.
namespace corvane::model {

class EvaluationContext;

class Value;
using ValueRef = Ref<const Value>;
class Content;

class Type;
using TypeRef = Ref<const Type>;

class Schema;
using SchemaRef = Ref<const Schema>;

class FunctionValue;
using FunctionValueRef = Ref<const FunctionValue>;
class DelegateValue;

class DelegateValue;

class ArraySeq;
using ArraySeqRef = Ref<ArraySeq>;
class ObjectSeq;
using ObjectSeqRef = Ref<ObjectSeq>;
class NameSeq;
using NameSeqRef = Ref<const NameSeq>;
class CharSequence;
using TextRef = Ref<const CharSequence>;

}  // namespace corvane::model

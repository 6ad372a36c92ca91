#pragma once

// readLinesWith(content, charset) and writeLinesWith(content, charset) of cv::core::Binaries:
// a binary decoded lazily into its lines, and lines encoded lazily into a binary.

#include "runtime/core/functions/BuiltInShapes.h"

namespace corvane::runtime {

// The lines of the binary decoded with the charset, as a read-once array over the binary's own
// stream (located at the built-in): a line ends at a line feed, a carriage return, or both in
// that order; a last line without an end counts, an end at the very end adds no empty line. The
// decoding is strict: bytes malformed for the charset fail the walk of the array when it reaches
// them. An unknown or illegal charset name fails the call with ReadLinesExecutionException.
class ReadLinesFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Binary, TypeKind::String>, ReadLinesFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ReadLinesFunctionValue>& instance() { return sharedInstance<ReadLinesFunctionValue>(); }
  ValueRef doExecute(const ValueRef& content, const ValueRef& charset, EvaluationContext& ctx) const override;
};

// A binary of every item's text followed by a line feed, encoded with the charset (characters it
// cannot encode become its replacement). Nothing is encoded until the binary is first read; then
// once, into a buffer every reader of the binary shares, so each evaluation reads the same bytes.
// An unknown charset name fails the call with UnsupportedCharsetException at the built-in.
class WriteLinesFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Array, TypeKind::String>, WriteLinesFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const WriteLinesFunctionValue>& instance() { return sharedInstance<WriteLinesFunctionValue>(); }
  ValueRef doExecute(const ValueRef& content, const ValueRef& charset, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime

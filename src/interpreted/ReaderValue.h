#pragma once

// A script input: a value over a reader that has read nothing. It reads nothing until its content
// is first asked for; then it applies the input directive's options to the reader, reads the
// root value once and keeps it for the rest of the run (a failed read keeps nothing and is tried
// again on the next use). Its schema tells the input's encoding and media type, and offers its
// raw bytes, without reading the content.
//
// Belongs to one run and is used by one thread at a time: no lock.

#include <filesystem>
#include <string>
#include <vector>

#include "model/values/wrappers/DelegateValues.h"
#include "module/reader/Reader.h"

namespace corvane::interpreted {

class DirectiveOption;

class ReaderValue final : public model::DelegateValue {
 public:
  ReaderValue(Ref<module::Reader> reader, std::string name, std::vector<const DirectiveOption*> inputOptions);
  ~ReaderValue() override;

  // The value read, reading it on the first call; later calls answer the same object.
  model::ValueRef value(model::EvaluationContext& ctx) const override;
  // Before the first read: the value read will be materialised; after it: the kept value is
  // replaced by its materialisation. Never reads by itself; answers this value.
  model::ValueRef materialize(model::EvaluationContext& ctx) const override;
  model::ValueRef legacyEagerMaterialization(model::EvaluationContext& ctx) const override { return materialize(ctx); }
  // The source's properties ("raw", "encoding", "mediaType") first, then the read value's (read
  // only when one of those is asked for); built on the first call and kept.
  model::SchemaRef schema(model::EvaluationContext& ctx) const override;
  // A simple location whose text is the input's name.
  parser::LocationRef location() const override { return parser::SimpleLocation::make(name()); }
  bool isSimilarValue(const Value& other, model::EvaluationContext& ctx) const override { return equals(other, ctx); }

  const std::string& name() const noexcept;
  const Ref<module::Reader>& reader() const noexcept;
  bool isRead() const noexcept;
  // Once the run's output is written: the reader's readRest, when the input was read.
  void readRest(model::EvaluationContext& ctx) const;

  // The extension of the input's reproduction file: the format's first one, else ".cvl".
  std::string dumpExtension() const;
  // Writes the reproduction file of the input: the raw input while the source can give it (an
  // unread input is not read for this), else the value read, with the reader's own format when
  // the source was consumed, else through inNotation (the dump's writer of the language's
  // notation, which owns the choice).
  using NotationWriter = void (*)(const std::filesystem::path& file, const model::ValueRef& value,
                                  model::EvaluationContext& ctx);
  void dumpValue(const std::filesystem::path& file, NotationWriter inNotation, model::EvaluationContext& ctx) const;

 private:
  // The reader and what was read, shared with the second part of the schema (which reads the
  // input when it is needed) so that the cached schema holds no count of this value.
  class Input;
  Ref<Input> input_;
  mutable model::SchemaRef cachedSchema_;
};

}  // namespace corvane::interpreted

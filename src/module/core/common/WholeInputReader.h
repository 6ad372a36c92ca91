#pragma once

#include <utility>

#include "model/values/ValueFwd.h"
#include "module/option/Settings.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"

namespace corvane::module {

// The base of the readers without options that read their source as a whole; those that read it
// once keep the value read.
class WholeInputReader : public SourceProviderAwareReader {
 public:
  explicit WholeInputReader(Ref<SourceProvider> source) : source_(std::move(source)) {}
  Settings& settings() override { return *EmptySettings::instance(); }
  const Ref<SourceProvider>& sourceProvider() const override { return source_; }

 protected:
  Ref<SourceProvider> source_;
  model::ValueRef value_;
};

}  // namespace corvane::module

#pragma once

// The common factories of a DataFormatDescriptor, for the formats' own folders: a reader over the
// source with or without the format's reader settings, the deferred writer around a format's
// writer, and new settings objects.

#include <optional>
#include <type_traits>

#include "module/DataFormatDescriptor.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"
#include "module/writer/DeferredWriter.h"

namespace corvane::module {

// A reader of class R over the source, with the format's new reader settings of class S.
template <class R, class S>
Ref<Reader> readerWithSettings(const DataFormat& format, Ref<SourceProvider> source, model::EvaluationContext&) {
  return makeRef<R>(std::move(source), staticRefCast<S>(format.createReaderSettings()));
}

// A reader of class R over the source alone (a format without reader options).
template <class R>
Ref<Reader> readerOf(const DataFormat&, Ref<SourceProvider> source, model::EvaluationContext&) {
  return makeRef<R>(std::move(source));
}

// The deferred writer around W::apply over the format's new writer settings of class S; the media
// type makes no difference.
template <class W, class S>
Ref<Writer> deferredWriter(const DataFormat& format, const TargetProvider::Target& target,
                           std::optional<parser::MimeType>, model::EvaluationContext& ctx) {
  return deferredWriterOf<W, S>(format, target, ctx);
}

// A new settings object of class S, given the format when S takes it (for its charset).
template <class S>
Ref<Settings> settingsOf(const DataFormat& format) {
  if constexpr (std::is_constructible_v<S, const DataFormat&>) {
    return makeRef<S>(format);
  } else {
    return makeRef<S>();
  }
}

// The settings of a side without options.
inline Ref<Settings> emptySettings(const DataFormat&) { return EmptySettings::instance(); }

}  // namespace corvane::module

/*
 * Writes an object as form pairs joined by "&", taking its members in iteration order. The value
 * is first coerced to Object; each member then gives one pair, or one per item if it is an array.
 * For example, a: [1, 2], b: null becomes "a=1&a=2&b".
 */
#include "module/core/urlencoded/UrlEncodedWriter.h"

#include "model/EvaluationContext.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/Value.h"
#include "module/core/urlencoded/FormCodec.h"
#include "module/writer/ScalarText.h"

namespace corvane::module {

namespace {
// Takes the scalar's text when there is one and coerces to String only otherwise.
std::u16string stringOf(const model::ValueRef& value, ScalarText& scalar, model::EvaluationContext& ctx) {
  if (const std::optional<std::u16string_view> text = scalar.of(*value, ctx)) return std::u16string(*text);
  const model::ValueRef string = model::RuntimeTypes::get(model::TypeKind::String).coerce(value, ctx);
  return string->evaluate(ctx).as<model::TextRef>()->text();
}
}  // namespace

void UrlEncodedWriter::doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) {
  const model::ValueRef object = model::RuntimeTypes::get(model::TypeKind::Object).coerce(value, ctx);
  const platform::Charset& charset = textSettings().charset(ctx);
  const model::Type& arrayType = model::RuntimeTypes::get(model::TypeKind::Array);
  BufferedIOWriter& out = writer();
  bool first = true;
  for (model::PairIteratorRef pairs = object->evaluate(ctx).as<model::ObjectSeqRef>()->toIterator(ctx);
       pairs->hasNext();) {
    const model::KeyValuePair pair = pairs->next();
    auto writeOne = [&](const model::ValueRef& member) {
      // The separator goes before each pair but the first written, not after each member, so an
      // empty array adds neither a pair nor a stray "&".
      if (!first) out.write(u'&');
      first = false;
      writePair(pair.key(), member, charset, ctx);
    };
    if (arrayType.accepts(*pair.value(), ctx)) {
      const model::ValueRef array = arrayType.coerce(pair.value(), ctx);
      for (model::ValueIteratorRef items = array->evaluate(ctx).as<model::ArraySeqRef>()->toIterator();
           items->hasNext();) {
        // Items are not unfolded further: an array inside an array goes to the String coercion.
        writeOne(items->next());
      }
    } else {
      writeOne(pair.value());
    }
  }
}

void UrlEncodedWriter::writePair(const model::ValueRef& key, const model::ValueRef& value,
                                 const platform::Charset& charset, model::EvaluationContext& ctx) {
  // The buffer is shared by all pairs, so it must be emptied first or the previous pair would be
  // written again.
  scratch_.clear();
  form::encodeAppend(stringOf(key, scalar_, ctx), charset, scratch_);
  // Null leaves out the "=" as well, giving a bare name; an empty string gives "name=".
  if (!model::RuntimeTypes::get(model::TypeKind::Null).accepts(*value, ctx)) {
    scratch_ += u'=';
    form::encodeAppend(stringOf(value, scalar_, ctx), charset, scratch_);
  }
  writer().write(scratch_);
}

}  // namespace corvane::module

/*
 * Members are first gathered as text in a sorted map, then rendered into one string that goes to
 * the output in a single write. A value that cannot be coerced therefore throws before this call
 * writes anything, and an empty object still yields the comment line.
 */
#include "module/core/properties/PropertiesFileWriter.h"

#include <ctime>
#include <map>

#include "core/Utf.h"
#include "core/exception/DataFormatExceptions.h"
#include "model/EvaluationContext.h"
#include "model/structure/ObjectSeq.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/Value.h"
#include "module/core/properties/PropertiesCodec.h"
#include "module/writer/ScalarText.h"

namespace corvane::module {

namespace {
// The current time as "Tue Dec 29 05:34:23 UTC 2026", in the process's time zone.
std::string dateLine() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  // strftime returns 0 if the text does not fit the buffer, which makes the date empty rather than
  // cut off.
  const std::size_t length = std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Z %Y", &local);
  return std::string(text, length);
}
}  // namespace

void PropertiesFileWriter::doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) {
  const model::Type& objectType = model::RuntimeTypes::get(model::TypeKind::Object);
  if (!objectType.accepts(*value, ctx)) {
    throw core::WriterExecutionException(value->location(), getName(),
                                         "Properties files writer expect a value of type Object but got " +
                                             value->valueType(ctx)->name());
  }
  const model::Type& stringType = model::RuntimeTypes::get(model::TypeKind::String);
  // Assigning by name sorts and removes duplicates at once: members b: 1, a: 2, b: 3 leave a=2,
  // then b=3.
  std::map<std::u16string, std::u16string> table;
  ScalarText scalar;
  const model::ValueRef object = objectType.coerce(value, ctx);
  for (model::PairIteratorRef pairs = object->evaluate(ctx).as<model::ObjectSeqRef>()->toIterator(ctx);
       pairs->hasNext();) {
    const model::KeyValuePair pair = pairs->next();
    std::u16string name = model::ObjectSeq::nameOf(*pair.key(), ctx).name();
    if (const std::optional<std::u16string_view> text = scalar.of(*pair.value(), ctx)) {
      table[std::move(name)] = std::u16string(*text);
    } else {
      // Values for which ScalarText gives no text are coerced to String, which may fail.
      table[std::move(name)] = stringType.coerce(pair.value(), ctx)->evaluate(ctx).as<model::TextRef>()->text();
    }
  }
  const platform::Charset& charset = textSettings().charset(ctx);
  std::u16string text = u"#" + core::toUtf16(dateLine()) + u"\n";
  for (const auto& [key, entry] : table) {
    properties::appendLine(key, entry, charset, text);
    text += u'\n';
  }
  BufferedIOWriter& out = writer();
  out.write(text);
  out.flush();
}

}  // namespace corvane::module

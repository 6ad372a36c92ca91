/*
 * Declares and stores the reader's options, then sends each read to one of three parsers according
 * to them. An option passes through two places that have to agree on its name: the map from
 * loadSettingsOptions and the assignment in writeSettingsValue. doRead looks at the stored values,
 * and the syntax-tree path also goes through a notice limited by one process-wide time stamp.
 */
#include "interpreted/module/reader/CorvReader.h"

#include "module/DataFormats.h"
#include <atomic>
#include <chrono>

#include "interpreted/module/reader/AstCorvParser.h"
#include "interpreted/module/reader/DefaultCorvParser.h"
#include "interpreted/module/reader/OnlyDataInMemoryCorvParser.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/LoggingService.h"

namespace corvane::interpreted {

module::OptionMap CorvReaderSettings::loadSettingsOptions() const {
  auto flag = [](const char* name) {
    return makeRef<module::BooleanModuleOption>(name, false, "", false, 2,
                                                std::string("data-format/cv/") + name + ".asciidoc");
  };
  return WithOnlyData::loadSettingsOptions()
      .add(flag("externalResources")->markAsSecurity())
      .add(flag("hostModule")->markAsSecurity())
      .add(flag("astMode")->markAsInternal())
      .add(makeRef<module::StringModuleOption>("privileges", "", "", std::set<module::SettingValue>{}, false, 2,
                                               "data-format/cv/privileges.asciidoc")
               ->markAsSecurity());
}

// std::get throws std::bad_variant_access when the value holds another type than the one asked
// for, so an option's declared type and the type read here have to change together. Names not
// listed go to the base class.
void CorvReaderSettings::writeSettingsValue(const std::string& name, const module::SettingValue& value) {
  if (name == "externalResources") {
    externalResources_ = std::get<bool>(value);
  } else if (name == "hostModule") {
    hostModule_ = std::get<bool>(value);
  } else if (name == "astMode") {
    astMode_ = std::get<bool>(value);
  } else if (name == "privileges") {
    privileges_ = std::get<std::string>(value);
  } else {
    WithOnlyData::writeSettingsValue(name, value);
  }
}

const module::DataFormat& CorvReader::dataFormat() const { return module::builtInFormat<kCorvDataFormat>(); }

namespace {
// The process-wide record of the syntax-tree notice: at most once a day.
std::atomic<std::int64_t> astNoticeLogged{-1};
constexpr std::int64_t kDayMillis = 86'400'000;
}  // namespace

void CorvReader::noticeAstMode(model::EvaluationContext& ctx, std::int64_t nowMillis) {
  // Relaxed order is enough: the number guards no other data.
  std::int64_t last = astNoticeLogged.load(std::memory_order_relaxed);
  // The value -1 means not logged yet. After a notice at 1,000 ms, a read at 86,401,000 is still
  // silent and one at 86,401,001 logs again; a clock set back keeps it silent as well, the
  // difference being negative.
  if (last != -1 && nowMillis - last <= kDayMillis) return;
  // Of reads starting together, one logs.
  if (!astNoticeLogged.compare_exchange_strong(last, nowMillis, std::memory_order_relaxed)) return;
  ctx.serviceManager().loggingService()->logWarn("Using AstMode is for internal use Only. This may be removed in the future");
}

model::ValueRef CorvReader::doRead(const std::string& name, model::EvaluationContext& ctx) {
  if (settings_->astMode()) {
    noticeAstMode(ctx, std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count());
    return AstCorvParser(name, source_, ctx).parse();
  }
  if (settings_->onlyData()) return OnlyDataInMemoryCorvParser(name, source_, ctx).parse();
  // Logged ahead of the parse, so a script that fails to compile or run leaves the warning too.
  ctx.serviceManager().loggingService()->logWarn(
      "Using Corv Reader at Runtime May Cause Performance Issues. It is strongly advice to either use with "
      "`onlyData=true` or try other MimeType. This format was design for debugging and design only.");
  return DefaultCorvParser(name, source_, *settings_, ctx).parse();
}

}  // namespace corvane::interpreted

#include "module/core/xml/reader/memory/XmlTextRuns.h"

#include "core/Utf.h"
#include "model/values/NullValue.h"
#include "model/values/StringValue.h"
#include "module/core/xml/values/XmlValues.h"

namespace corvane::module {

bool xmlBlank(std::u16string_view text) noexcept {
  for (char16_t c : text) {
    if (c > u' ') return false;
  }
  return true;
}

model::ValueRef xmlTextValue(bool cdata, std::u16string text) {
  if (cdata) return xmlCDataValue(std::move(text));
  return model::StringValue::apply(std::move(text));
}

model::ValueRef xmlNullOrText(XmlNullRule rule, bool cdata, std::u16string text) {
  if (rule == XmlNullRule::Blank && xmlBlank(text)) return model::NullValue::instance();
  if (rule == XmlNullRule::Empty && text.empty()) return model::NullValue::instance();
  return xmlTextValue(cdata, std::move(text));
}

model::ValueRef xmlEmptyElementValue(XmlNullRule rule) {
  if (rule == XmlNullRule::None) return model::StringValue::empty();
  return model::NullValue::instance();
}

XmlTextRuns::Run& XmlTextRuns::runFor(bool cdata) {
  if (used_ > 0 && runs_[used_ - 1].cdata == cdata) return runs_[used_ - 1];
  if (used_ == runs_.size()) runs_.push_back(Run{cdata, {}});
  Run& run = runs_[used_++];
  run.cdata = cdata;
  run.text.clear();
  return run;
}

void XmlTextRuns::append(bool cdata, std::string_view utf8) { core::appendUtf16(runFor(cdata).text, utf8); }

void XmlTextRuns::append(bool cdata, std::u16string_view text) { runFor(cdata).text.append(text); }

void XmlTextRuns::clear() noexcept { used_ = 0; }

bool XmlTextRuns::hasCData() const noexcept {
  for (std::size_t i = 0; i < used_; ++i) {
    if (runs_[i].cdata) return true;
  }
  return false;
}

std::pair<model::ValueRef, bool> XmlTextRuns::convert(XmlNullRule rule) const {
  if (used_ == 0) return {xmlNullOrText(rule, false, {}), false};
  if (used_ == 1) return {xmlNullOrText(rule, runs_[0].cdata, runs_[0].text), runs_[0].cdata};
  std::u16string text;
  for (std::size_t i = 0; i < used_; ++i) {
    const Run& run = runs_[i];
    const bool keep = run.cdata || (rule == XmlNullRule::Blank && !xmlBlank(run.text)) ||
                      (rule == XmlNullRule::Empty && !run.text.empty()) || rule == XmlNullRule::None;
    if (keep) text += run.text;
  }
  return {xmlNullOrText(rule, true, std::move(text)), true};
}

std::pair<std::u16string, bool> XmlTextRuns::unified() const {
  if (used_ == 1) return {runs_[0].text, runs_[0].cdata};
  std::u16string text;
  bool cdata = false;
  for (std::size_t i = 0; i < used_; ++i) {
    text += runs_[i].text;
    cdata = cdata || runs_[i].cdata;
  }
  return {std::move(text), cdata};
}

}  // namespace corvane::module

/*
 * Collects an element's text while it is read and settles the element's value at its end. Pieces
 * gather as runs in the element's node; with children, the text becomes "__text" members beside
 * them, and without children it is itself the value, or null. Mixed mode applies the null rule to
 * single runs through convert, while grouped mode joins the runs with unified first and judges the
 * whole.
 */
#include "module/core/xml/reader/memory/XmlTextRuns.h"

#include "model/values/NullValue.h"
#include "model/values/ObjectValue.h"
#include "module/core/xml/reader/memory/XmlParserHelper.h"
#include "model/values/StringValue.h"
#include "module/core/xml/reader/memory/XmlValueMaker.h"

namespace corvane::module {

bool xmlBlank(std::string_view utf8) noexcept {
  for (char c : utf8) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and non-ASCII
    // text would count as blank.
    if (static_cast<unsigned char>(c) > ' ') return false;
  }
  return true;
}

model::ValueRef xmlTextValue(bool cdata, std::string_view utf8, XmlValueMaker& make) { return make.string(utf8, cdata); }

model::ValueRef xmlNullOrText(XmlNullRule rule, bool cdata, std::string_view utf8, XmlValueMaker& make) {
  if (rule == XmlNullRule::Blank && xmlBlank(utf8)) return model::NullValue::instance();
  if (rule == XmlNullRule::Empty && utf8.empty()) return model::NullValue::instance();
  return make.string(utf8, cdata);
}

model::ValueRef xmlEmptyElementValue(XmlNullRule rule) {
  if (rule == XmlNullRule::None) return model::StringValue::empty();
  return model::NullValue::instance();
}

void XmlTextRuns::append(bool cdata, std::string_view utf8) {
  if (used_ > 0 && runs_[used_ - 1].cdata == cdata) {
    runs_[used_ - 1].text.append(utf8);
    return;
  }
  // Runs past used_ are left over from earlier texts; they are overwritten in place, so their
  // string buffers serve again.
  if (used_ == runs_.size()) runs_.push_back(Run{cdata, {}});
  Run& run = runs_[used_++];
  run.cdata = cdata;
  run.text.assign(utf8);
}

std::pair<model::ValueRef, bool> XmlTextRuns::convert(XmlNullRule rule, XmlValueMaker& make) const {
  if (used_ == 0) return {xmlNullOrText(rule, false, {}, make), false};
  if (used_ == 1) return {xmlNullOrText(rule, runs_[0].cdata, runs_[0].text, make), runs_[0].cdata};
  // Neighbouring runs differ in kind, so two or more always include CDATA, hence the fixed true
  // below. Under Blank, the runs " ", CDATA "x" and " " give "x".
  std::string text;
  for (std::size_t i = 0; i < used_; ++i) {
    const Run& run = runs_[i];
    const bool keep = run.cdata || (rule == XmlNullRule::Blank && !xmlBlank(run.text)) ||
                      (rule == XmlNullRule::Empty && !run.text.empty()) || rule == XmlNullRule::None;
    if (keep) text += run.text;
  }
  return {xmlNullOrText(rule, true, text, make), true};
}

std::pair<std::string, bool> XmlTextRuns::unified() const {
  if (used_ == 1) return {runs_[0].text, runs_[0].cdata};
  std::string text;
  bool cdata = false;
  for (std::size_t i = 0; i < used_; ++i) {
    text += runs_[i].text;
    cdata = cdata || runs_[i].cdata;
  }
  return {std::move(text), cdata};
}

void xmlFlushText(XmlElementNode& node, XmlNullRule rule, XmlValueMaker& make) {
  if (node.text.empty()) return;
  auto [value, cdata] = node.text.convert(rule, make);
  // A null can become a member here: CDATA " " under Blank converts to null, but its flag is true,
  // so it is still pushed.
  if (cdata || value != model::NullValue::instance()) node.children.push(xmlTextKey(), std::move(value));
  node.text.clear();
}

namespace {
// The text of an element with children as its last member (see xmlElementMembers).
void textAsMember(XmlElementNode& node, XmlNullRule rule, bool mixed, XmlValueMaker& make) {
  if (mixed) {
    xmlFlushText(node, rule, make);
  } else if (!node.text.empty()) {
    auto [text, cdata] = node.text.unified();
    // Blank text is dropped here whatever the rule, None and CDATA included, so indentation
    // between grouped children makes no member.
    if (!xmlBlank(text)) node.children.push(xmlTextKey(), make.string(text, cdata));
  }
}
}  // namespace

model::ObjectSeqRef xmlElementMembers(XmlElementNode& node, XmlNullRule rule, bool mixed, XmlValueMaker& make) {
  textAsMember(node, rule, mixed, make);
  return make.members(node.children);
}

model::ValueRef xmlPlacedElementObject(XmlElementNode& node, XmlNullRule rule, bool mixed, XmlValueMaker& make,
                                       model::LocationProvider place) {
  textAsMember(node, rule, mixed, make);
  return make.placedObject(node.children, std::move(place));
}

model::ValueRef xmlElementValue(XmlElementNode& node, XmlNullRule rule, bool mixed, XmlValueMaker& make) {
  // Children are looked at before nil, so an element marked nil that still has children reads as
  // their object; nil does win over text.
  if (!node.children.empty()) {
    textAsMember(node, rule, mixed, make);
    return make.object(node.children);
  }
  if (node.nil) return model::NullValue::instance();
  if (node.text.empty()) return xmlEmptyElementValue(rule);
  if (mixed) return node.text.convert(rule, make).first;
  // No run is left out here, unlike in convert: under Blank, " " followed by CDATA "x" gives " x"
  // grouped but "x" mixed.
  auto [text, cdata] = node.text.unified();
  return xmlNullOrText(rule, cdata, text, make);
}

}  // namespace corvane::module

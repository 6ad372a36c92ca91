#pragma once

// The text of one element as it arrives: character data and CDATA pieces in document order,
// held as runs of UTF-8 (neighbouring pieces of one kind joined), and turned into one value when
// the element's text is needed: a string, a CDATA string, or null under the reader's null rule.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/values/Value.h"
#include "module/core/xml/reader/XmlReaderSettings.h"
#include "module/core/xml/reader/memory/XmlValueMaker.h"

namespace corvane::module {

class XmlTextRuns {
 public:
  // Appends a piece to the last run when it is of the same kind, else as a new run.
  void append(bool cdata, std::string_view utf8);
  bool empty() const noexcept { return used_ == 0; }
  // Drops the text; the buffers are kept for the next.
  void clear() noexcept { used_ = 0; }
  // The other's runs after these.
  void append(const XmlTextRuns& other) {
    for (std::size_t i = 0; i < other.used_; ++i) append(other.runs_[i].cdata, other.runs_[i].text);
  }

  // The value of the whole text under the null rule, and whether a CDATA section took part. With
  // several runs (a CDATA one among them), character-data runs the rule would make null are left
  // out first ("blank": the blank ones, "empty": the empty ones).
  std::pair<model::ValueRef, bool> convert(XmlNullRule rule, XmlValueMaker& make) const;
  // Every run joined, and whether any is CDATA.
  std::pair<std::string, bool> unified() const;

 private:
  struct Run {
    bool cdata;
    std::string text;
  };
  std::vector<Run> runs_;
  std::size_t used_ = 0;
};

// An element being read: its key, its members so far, its xsi:nil and its text.
struct XmlElementNode {
  model::ValueRef key;
  XmlHeldMembers children;
  bool nil = false;
  XmlTextRuns text;
  void reset() {
    children.clear();
    nil = false;
    text.clear();
  }
};

// Mixed content: the text so far becomes a "__text" member of its own unless the rule makes it
// null (a text with CDATA always does), before a child element and at the end.
void xmlFlushText(XmlElementNode& node, XmlNullRule rule, XmlValueMaker& make);
// The members of an element with children at its end: in mixed mode its last text; grouped,
// all its text joined as one "__text" member at the end unless blank.
model::ObjectSeqRef xmlElementMembers(XmlElementNode& node, XmlNullRule rule, bool mixed, XmlValueMaker& make);
// The object of those members, at the provider's place.
model::ValueRef xmlPlacedElementObject(XmlElementNode& node, XmlNullRule rule, bool mixed, XmlValueMaker& make,
                                       model::LocationProvider place);
// The value of an element at its end: its members' object; without children null when nil,
// else its text under the rule (an element without content as xmlEmptyElementValue).
model::ValueRef xmlElementValue(XmlElementNode& node, XmlNullRule rule, bool mixed, XmlValueMaker& make);

// The blank rule of the readers: every character up to U+0020.
bool xmlBlank(std::string_view utf8) noexcept;
// The string (or, for a CDATA text, the CDATA string) of a text.
model::ValueRef xmlTextValue(bool cdata, std::string_view utf8, XmlValueMaker& make);
// Null when the rule makes the text null ("blank" and a blank text, "empty" and an empty one),
// else xmlTextValue.
model::ValueRef xmlNullOrText(XmlNullRule rule, bool cdata, std::string_view utf8, XmlValueMaker& make);
// What an element without content reads as: null under "blank" and "empty", else "".
model::ValueRef xmlEmptyElementValue(XmlNullRule rule);

}  // namespace corvane::module

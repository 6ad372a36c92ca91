#pragma once

#include "parser/ast/structure/LiteralNode.h"

namespace corvane::parser {

// Date, time, zone and period literals: the text written between the pipes, never parsed.

// "2017-10-01".
class LocalDateNode final : public LiteralNode<LocalDateNode> {
 public:
  using LiteralNode::LiteralNode;
};

// "2003-10-01T23:57:59".
class LocalDateTimeNode final : public LiteralNode<LocalDateTimeNode> {
 public:
  using LiteralNode::LiteralNode;
};

// "2015-10-01T23:57:59Z".
class DateTimeNode final : public LiteralNode<DateTimeNode> {
 public:
  using LiteralNode::LiteralNode;
};

// "23:57:59".
class LocalTimeNode final : public LiteralNode<LocalTimeNode> {
 public:
  using LiteralNode::LiteralNode;
};

// "23:57:59Z".
class TimeNode final : public LiteralNode<TimeNode> {
 public:
  using LiteralNode::LiteralNode;
};

// "Z" or an offset such as "-03:00".
class TimeZoneNode final : public LiteralNode<TimeZoneNode> {
 public:
  using LiteralNode::LiteralNode;
};

// "P1D", "PT8M10S".
class PeriodNode final : public LiteralNode<PeriodNode> {
 public:
  using LiteralNode::LiteralNode;
};

}  // namespace corvane::parser

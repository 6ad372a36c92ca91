#pragma once

// Local-date literal texts: a calendar date (2024-02-29), else a week date (2024-W09-4), else an
// ordinal date (2024-060); the two last may carry an offset, which is checked and dropped.
// Letters in any case. A text that fits none raises the ordinal attempt's DateTimeParseError.
// A pure function, safe on any thread.

#include <string_view>

#include "platform/time/LocalDate.h"

namespace corvane::interpreted {

struct DateHelper {
  static platform::LocalDate parseLocalDate(std::string_view text);
};

}  // namespace corvane::interpreted

/*
 * Fills a native function map by expanding the one list in SystemNatives.def, which the header
 * expands a second time for its table of names and modules. Each row becomes one statement that
 * stores a function value under its name, so the map and the table follow the same list. The
 * includes and using-declarations above the function are there for the value expressions of the
 * rows, which are compiled inside this namespace.
 */
#include "runtime/core/functions/SystemNativeFunctions.h"

#include "core/functions/SecurityManagerCheckFunctionValue.h"
#include "core/functions/WriteFunctionValue.h"
#include "runtime/core/functions/ClockFunctionValues.h"
#include "runtime/core/functions/LogFunctionValues.h"
#include "runtime/core/functions/RandomFunctionValues.h"
#include "runtime/core/functions/ReadFunctionValue.h"
#include "runtime/core/functions/binary/LinesFunctionValues.h"
#include "runtime/core/functions/collections/AppendFunctionValue.h"
#include "runtime/core/functions/collections/ContainsFunctionValue.h"
#include "runtime/core/functions/collections/DistinctFunctionValue.h"
#include "runtime/core/functions/collections/FilterFunctionValue.h"
#include "runtime/core/functions/collections/FindFunctionValue.h"
#include "runtime/core/functions/collections/FlattenFunctionValue.h"
#include "runtime/core/functions/collections/GroupByFunctionValue.h"
#include "runtime/core/functions/collections/MapFunctionValue.h"
#include "runtime/core/functions/collections/MapObjectFunctionValue.h"
#include "runtime/core/functions/collections/OrderByFunctionValue.h"
#include "runtime/core/functions/collections/ReduceFunctionValue.h"
#include "runtime/core/functions/collections/RemoveFunctionValue.h"
#include "runtime/core/functions/collections/SizeOfFunctionValue.h"
#include "runtime/core/functions/crypto/CryptoFunctionValues.h"
#include "runtime/core/functions/dates/CalendarFunctionValues.h"
#include "runtime/core/functions/math/DecimalFunctionValues.h"
#include "runtime/core/functions/math/DoubleFunctionValues.h"
#include "runtime/core/functions/math/MathFunctionValues.h"
#include "runtime/core/functions/math/RadixFunctionValues.h"
#include "runtime/core/functions/mime/MimeFunctionValues.h"
#include "runtime/core/functions/runtime/CompatibilityFlagFunctionValue.h"
#include "runtime/core/functions/runtime/DataFormatDescriptorFunctionValues.h"
#include "runtime/core/functions/runtime/LocationFunctionValue.h"
#include "runtime/core/functions/runtime/RunScriptFunctionValues.h"
#include "runtime/core/functions/runtime/RuntimeQueryFunctionValues.h"
#include "runtime/core/functions/runtime/TryFunctionValue.h"
#include "runtime/core/functions/strings/CharCodeFunctionValues.h"
#include "runtime/core/functions/strings/InflectionFunctionValues.h"
#include "runtime/core/functions/strings/RegexFunctionValues.h"
#include "runtime/core/functions/strings/StringFiltersFunctions.h"
#include "runtime/core/functions/strings/TextFunctionValues.h"
#include "runtime/core/functions/strings/UrlFunctionValues.h"
#include "runtime/core/functions/types/TypeFunctionValues.h"
#include "runtime/core/operator/periods/BetweenLocalDateOperator.h"

namespace corvane::runtime {

using core::SecurityManagerCheckFunctionValue;
using core::WriteFunctionValue;

// Entries already in the map stay unless a row has the same name, in which case the row's value
// takes their place. The value expressions run again on each call, so whether two maps share a
// value depends on the expression in the row.
void putSystemNativeFunctions(NativeFunctionMap& map) {
// The macro has to be defined before the include, as the rows expand through it into statements of
// this body. MODULE is dropped here; only the header's table keeps it. With insert_or_assign a
// repeated name would leave the later row's value, where emplace would keep the earlier one.
#define CORVANE_NATIVE_AS(NAME, VALUE, MODULE) map.insert_or_assign(NAME, VALUE);
#include "runtime/core/functions/SystemNatives.def"
}

}  // namespace corvane::runtime

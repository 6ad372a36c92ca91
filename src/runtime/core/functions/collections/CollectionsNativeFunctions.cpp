/*
 * Binds the native names of the collection built-ins to their shared function instances in one
 * constant table. The table is built once, on the first call, and callers then read it through a
 * reference, for example to copy its entries into a registry map. Overloads of one operation have
 * separate entries, told apart by the operand types in their names.
 */
#include "runtime/core/functions/collections/CollectionsNativeFunctions.h"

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

namespace corvane::runtime {

// Each key is the name of the implementing class written out as a string, and the compiler does
// not check that the two agree. Renaming a class therefore leaves its key as it was, while
// changing a key changes the name under which the function is found. A new built-in needs its
// header included above and a row here; no key may appear twice, since a name stands for one
// function.
const NativeFunctionTable& collectionsNativeFunctions() {
  // A function-local static is initialized when control first reaches it, and the language makes
  // concurrent first calls wait for that one initialization. So the instance() calls in the rows
  // run on first use and not while the program loads, which keeps the table independent of the
  // order in which static objects of other source files are set up. If one of those calls throws,
  // the table counts as not initialized and the next call builds it again.
  static const NativeFunctionTable entries = {
      {"ArrayAppendArrayFunctionValue", ArrayAppendArrayFunctionValue::instance()},
      {"StringAppendStringFunctionValue", StringAppendStringFunctionValue::instance()},
      {"BinaryAppendBinaryFunctionValue", BinaryAppendBinaryFunctionValue::instance()},
      {"LocalDateAppendLocalTimeFunctionValue", LocalDateAppendLocalTimeFunctionValue::instance()},
      {"LocalTimeAppendLocalDateFunctionValue", LocalTimeAppendLocalDateFunctionValue::instance()},
      {"LocalDateAppendTimeFunctionValue", LocalDateAppendTimeFunctionValue::instance()},
      {"TimeAppendLocalDateFunctionValue", TimeAppendLocalDateFunctionValue::instance()},
      {"LocalDateAppendTimeZoneFunctionValue", LocalDateAppendTimeZoneFunctionValue::instance()},
      {"TimeZoneAppendLocalDateFunctionValue", TimeZoneAppendLocalDateFunctionValue::instance()},
      {"LocalDateTimeAppendTimeZoneFunctionValue", LocalDateTimeAppendTimeZoneFunctionValue::instance()},
      {"TimeZoneAppendLocalDateTimeFunctionValue", TimeZoneAppendLocalDateTimeFunctionValue::instance()},
      {"LocalTimeAppendTimeZoneFunctionValue", LocalTimeAppendTimeZoneFunctionValue::instance()},
      {"TimeZoneValueAppendLocalTimeFunctionValue", TimeZoneValueAppendLocalTimeFunctionValue::instance()},
      {"ObjectAppendObjectFunctionValue", ObjectAppendObjectFunctionValue::instance()},
      {"ArrayContainsFunctionValue", ArrayContainsFunctionValue::instance()},
      {"StringStringContainsFunctionValue", StringStringContainsFunctionValue::instance()},
      {"StringRegexContainsFunctionValue", StringRegexContainsFunctionValue::instance()},
      {"ArrayFindFunctionValue", ArrayFindFunctionValue::instance()},
      {"StringFindRegexFunctionValue", StringFindRegexFunctionValue::instance()},
      {"StringFindStringFunctionValue", StringFindStringFunctionValue::instance()},
      {"ObjectRemoveFunctionValue", ObjectRemoveFunctionValue::instance()},
      {"ArrayRemoveFunctionValue", ArrayRemoveFunctionValue::instance()},
      {"BinarySizeOfFunctionValue", BinarySizeOfFunctionValue::instance()},
      {"ArraySizeOfFunctionValue", ArraySizeOfFunctionValue::instance()},
      {"ObjectSizeOfFunctionValue", ObjectSizeOfFunctionValue::instance()},
      {"StringSizeOfFunctionValue", StringSizeOfFunctionValue::instance()},
      {"ToRangeFunctionValue", ToRangeFunctionValue::instance()},
      {"EmptyStringFunctionValue", EmptyStringFunctionValue::instance()},
      {"EmptyArrayFunctionValue", EmptyArrayFunctionValue::instance()},
      {"EmptyObjectFunctionValue", EmptyObjectFunctionValue::instance()},
      {"EmptyBinaryFunctionValue", EmptyBinaryFunctionValue::instance()},
      {"ArrayDistinctFunctionValue", ArrayDistinctFunctionValue::instance()},
      {"ObjectDistinctFunctionValue", ObjectDistinctFunctionValue::instance()},
      {"ArrayFilterFunctionValue", ArrayFilterFunctionValue::instance()},
      {"ObjectFilterFunctionValue", ObjectFilterFunctionValue::instance()},
      {"ArrayFlattenFunctionValue", ArrayFlattenFunctionValue::instance()},
      {"ArrayGroupByFunctionValue", ArrayGroupByFunctionValue::instance()},
      {"ObjectGroupByFunctionValue", ObjectGroupByFunctionValue::instance()},
      {"ArrayMapFunctionValue", ArrayMapFunctionValue::instance()},
      {"MapObjectObjectFunctionValue", MapObjectObjectFunctionValue::instance()},
      {"ArrayOrderByFunctionValue", ArrayOrderByFunctionValue::instance()},
      {"ObjectOrderByFunctionValue", ObjectOrderByFunctionValue::instance()},
      {"PluckObjectFunctionValue", PluckObjectFunctionValue::instance()},
      {"ArrayReduceFunctionValue", ArrayReduceFunctionValue::instance()},
      {"StringReduceFunctionValue", StringReduceFunctionValue::instance()},
  };
  // The reference stays valid until static objects are destroyed at program exit, so callers may
  // keep it without copying the table. The table is const: a caller that wants to replace an entry
  // does so in its own map.
  return entries;
}

}  // namespace corvane::runtime

/*
 * Ties each native name to the one shared instance of its built-in and passes the whole list to
 * putNativeFunctions, which writes it into the caller's map. The table keeps no state of its own:
 * every value comes from the class's instance().
 */
#include "runtime/core/functions/runtime/RuntimeNativeFunctionsTable.h"

#include "runtime/core/functions/crypto/CryptoFunctionValues.h"
#include "runtime/core/functions/mime/MimeFunctionValues.h"
#include "runtime/core/functions/runtime/CompatibilityFlagFunctionValue.h"
#include "runtime/core/functions/runtime/DataFormatDescriptorFunctionValues.h"
#include "runtime/core/functions/runtime/LocationFunctionValue.h"
#include "runtime/core/functions/runtime/RunScriptFunctionValues.h"
#include "runtime/core/functions/runtime/RuntimeQueryFunctionValues.h"
#include "runtime/core/functions/runtime/TryFunctionValue.h"

namespace corvane::runtime {

// The map is changed in place and nothing is returned. A new built-in of this group needs its
// header included above and a row in the list below.
void putRuntimeNativeFunctions(NativeFunctionMap& map) {
  // The keys follow no single pattern, so a key can't be worked out from its class:
  // SystemPropFunctionValue is "props", IsHandledByFunctionValue drops its suffix,
  // HashFunctionValue keeps it. Renaming a class leaves its key as it is, while changing a key
  // changes the name under which the function is found.
  putNativeFunctions(
      {
          {"EvaluateCompatibilityFlagFunctionValue", EvaluateCompatibilityFlagFunctionValue::instance()},
          {"version", CorvaneVersionFunctionValue::instance()},
          {"env", EnvFunctionValue::instance()},
          {"props", SystemPropFunctionValue::instance()},
          {"try", TryFunctionValue::instance()},
          {"location", LocationFunctionValue::instance()},
          {"HashFunctionValue", HashFunctionValue::instance()},
          {"HMACFunctionValue", HMACFunctionValue::instance()},
          {"FromMimeTypeString", FromMimeTypeStringFunctionValue::instance()},
          {"ToMimeTypeString", ToMimeTypeStringFunctionValue::instance()},
          {"IsHandledBy", IsHandledByFunctionValue::instance()},
          {"RunScriptFunctionValue", RunScriptFunctionValue::instance()},
          {"EvalScriptFunctionValue", EvalScriptFunctionValue::instance()},
          {"DataFormatDescriptorsFunctionValue", DataFormatDescriptorsFunctionValue::instance()},
          {"FindDataFormatDescriptorByMimeFunctionValue", FindDataFormatDescriptorByMimeFunctionValue::instance()},
      },
      map);
}

}  // namespace corvane::runtime

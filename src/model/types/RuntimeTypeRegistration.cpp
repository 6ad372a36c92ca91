/*
 * Fills the RuntimeTypes table with the singleton of each kind, then installs the type factories
 * and registers the coercers, all within one guarded run per process.
 */
#include "model/types/RuntimeTypeRegistration.h"

#include <mutex>

#include "model/structure/Schema.h"
#include "model/types/ArrayType.h"
#include "model/types/ExtendedType.h"
#include "model/types/FunctionType.h"
#include "model/types/KeyType.h"
#include "model/types/ObjectType.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/SimpleTypes.h"
#include "model/values/Value.h"
#include "model/values/coercion/CoercerRegistration.h"
#include "model/values/coercion/StructureCoercerRegistration.h"
#include "model/values/coercion/TemporalCoercers.h"
#include "model/values/coercion/ValueCoercer.h"

namespace corvane::model {

void registerRuntimeTypes() {
  static std::once_flag once;
  // Threads that arrive during the first run wait until it has finished, so no caller returns with
  // the table half filled. If the run throws, the flag stays unset and a later call starts again
  // from the top.
  std::call_once(once, [] {
    RuntimeTypes::install(TypeKind::Null, NullType::instance().self());
    RuntimeTypes::install(TypeKind::Boolean, BooleanType::instance().self());
    RuntimeTypes::install(TypeKind::String, StringType::instance().self());
    RuntimeTypes::install(TypeKind::Number, NumberType::instance().self());
    RuntimeTypes::install(TypeKind::Array, ArrayType::instance().self());
    RuntimeTypes::install(TypeKind::Object, ObjectType::instance().self());
    RuntimeTypes::install(TypeKind::Key, KeyType::instance().self());
    RuntimeTypes::install(TypeKind::Name, NameType::instance().self());
    RuntimeTypes::install(TypeKind::KeyValuePair, KeyValuePairType::instance().self());
    RuntimeTypes::install(TypeKind::NameValuePair, NameValuePairType::instance().self());
    RuntimeTypes::install(TypeKind::Namespace, NamespaceType::instance().self());
    RuntimeTypes::install(TypeKind::Function, FunctionType::instance().self());
    RuntimeTypes::install(TypeKind::Any, AnyType::instance().self());
    // The kinds served by KindType. KindType::of throws std::logic_error for a kind without an
    // entry in its own list, so a kind added here needs an entry there too. With the 13 installs
    // above, these 15 cover every TypeKind before Count; a new enumerator left out of both makes
    // RuntimeTypes::get throw.
    for (TypeKind kind :
         {TypeKind::Binary, TypeKind::Range, TypeKind::Attributes, TypeKind::DateTime, TypeKind::LocalDateTime,
          TypeKind::LocalDate, TypeKind::LocalTime, TypeKind::Time, TypeKind::TimeZone, TypeKind::Period,
          TypeKind::Type, TypeKind::Schema, TypeKind::SchemaProperty, TypeKind::Regex, TypeKind::Uri}) {
      RuntimeTypes::install(kind, KindType::of(kind).self());
    }
    Type::installExtendedTypeFactory(&ExtendedType::withOwnSchema);
    FunctionTypes::install(&FunctionType::ofFunction);
    registerValueCoercers();
    registerTemporalCoercers();
    registerStructureCoercers();
  });
}

}  // namespace corvane::model

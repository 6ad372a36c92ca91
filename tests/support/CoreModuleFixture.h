#pragma once

// A stand-in for the standard library's core module in compiler tests: the declarations of
// cv::Core that the rewriting phases read (map, mapObject, reduce, the log family and its
// internal target, the annotations), with the signatures of the real module and bodies that only
// need to parse.

namespace corvane::testing {

inline constexpr const char* kCoreModuleName = "cv::Core";

inline constexpr const char* kCoreModuleFixture = R"(%cv 2.0
type LogLevel = "Debug" | "Info" | "Warn" | "Error"
annotation Lazy()
annotation StreamCapable()
fun map <T, R>(@StreamCapable items: Array<T>, mapper: (item: T, index: Number) -> R): Array<R> = native("system::ArrayMapFunctionValue")
fun map(@StreamCapable value: Null, mapper: (item: Nothing, index: Nothing) -> Any): Null = null
fun mapObject <K, V>(@StreamCapable object: {(K)?: V}, mapper: (value: V, key: K, index: Number) -> Object): Object = native("system::MapObjectObjectFunctionValue")
fun mapObject(value: Null, mapper: (value: Nothing, key: Nothing, index: Nothing) -> Any): Null = null
fun reduce <T>(@StreamCapable items: Array<T>, callback: (item: T, accumulator: T) -> T): T | Null = native("system::ArrayReduceFunctionValue")
fun reduce <T, A>(@StreamCapable items: Array<T>, callback: (item: T, accumulator: A) -> A): A = native("system::ArrayReduceFunctionValue")
fun reduce(@StreamCapable text: String, callback: (item: String, accumulator: String) -> String): String = native("system::StringReduceFunctionValue")
fun reduce <A>(@StreamCapable text: String, callback: (item: String, accumulator: A) -> A): A = native("system::StringReduceFunctionValue")
fun reduce <T, A>(@StreamCapable items: Null, callback: (item: T, accumulator: A) -> A): Null = null
fun log <T>(prefix: String = "", value: T): T = value
fun logWith <T>(level: LogLevel, prefix: String, value: T): T = value
fun logDebug <T>(prefix: String = "", value: T): T = value
fun logInfo <T>(prefix: String = "", value: T): T = value
fun logWarn <T>(prefix: String = "", value: T): T = value
fun logError <T>(prefix: String = "", value: T): T = value
fun logInternal <T>(context: Object, level: LogLevel, prefix: String, value: T): T = native("system::log")
)";

}  // namespace corvane::testing

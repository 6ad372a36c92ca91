#pragma once

namespace corvane::model {

// Installs the runtime type singletons behind RuntimeTypes, the maker of extended types behind
// Type::withSchema and the maker of function types behind function values. Called when the
// engine starts (and by test support); later calls do nothing.
void registerRuntimeTypes();

}  // namespace corvane::model

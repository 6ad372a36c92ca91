#pragma once

namespace corvane::ts {

class CustomTypeResolver;

// The result-type rules of the selectors: process-wide stateless singletons the built-in
// signature table stores in its selector overloads.
const CustomTypeResolver& valueSelectorCustomTypeResolver();
const CustomTypeResolver& multiValueSelectorCustomTypeResolver();
const CustomTypeResolver& attributeSelectorCustomTypeResolver();
const CustomTypeResolver& multiAttributeSelectorCustomTypeResolver();
const CustomTypeResolver& allAttributesSelectorCustomTypeResolver();
const CustomTypeResolver& descendantsSelectorTypeResolver();
const CustomTypeResolver& objectKeyValueSelectorTypeResolver();
const CustomTypeResolver& objectKeyValuePairIndexSelector();
const CustomTypeResolver& objectIndexSelectorCustomTypeResolver();
const CustomTypeResolver& zonedInstantValueSelectorTypeResolver();

}  // namespace corvane::ts

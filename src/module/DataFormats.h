#pragma once

// The built-in data formats: their descriptors, declared from the rows of DataFormats.def, and the
// one format object of each that their readers and writers name.

#include "module/DataFormatDescriptor.h"

#define CORVANE_DATA_FORMAT(NAMESPACE, DESCRIPTOR, SERVICE) \
  namespace corvane::NAMESPACE {                            \
  extern const module::DataFormatDescriptor DESCRIPTOR;     \
  }
#include "module/DataFormats.def"
#undef CORVANE_DATA_FORMAT

namespace corvane::module {

// The process's format object of a built-in descriptor, made on first use and never destroyed
// (the built-in loader keeps objects of its own, one per service-list entry). Instantiated once
// per row, in the engine (DataFormatManager.cpp).
template <const DataFormatDescriptor& Descriptor>
const DataFormat& builtInFormat();

#define CORVANE_DATA_FORMAT(NAMESPACE, DESCRIPTOR, SERVICE) \
  extern template const DataFormat& builtInFormat<::corvane::NAMESPACE::DESCRIPTOR>();
#include "module/DataFormats.def"
#undef CORVANE_DATA_FORMAT

}  // namespace corvane::module

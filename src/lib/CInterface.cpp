#include "corvane.h"

#include <cstdlib>

extern "C" {

CORVANE_API void free_cstring(void* /*thread*/, char* text) { std::free(text); }

}

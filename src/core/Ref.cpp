#include "core/Ref.h"

// RefCounted's disposal is defined with ObjectBlocks (core/ObjectBlocks.cpp): a release in a block
// looks up the thread's destructions and give-backs once, in one record.

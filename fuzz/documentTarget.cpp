// Fuzz target: the grammar's script entry rule over a whole text (see GrammarTarget.h).

#include "GrammarTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corvane::fuzz::fuzzGrammar(data, size, corvane::grammar::DocumentKind::Script);
  return 0;
}

#pragma once

// Memory that ran out where the engine can tell where: what a plain std::bad_alloc becomes on its
// way out, so that the failure says what ran out of memory (an input's reader, a `read` call, the
// script's own values) instead of "std::bad_alloc".

#include <memory>
#include <new>
#include <string>

#include "parser/location/Location.h"

namespace corvane::core {

// What memory running out says: shared, so a failure named with it allocates nothing.
using OutOfMemoryText = std::shared_ptr<const std::string>;

// A std::bad_alloc, so every handler that lets running out of memory through lets it through,
// whose text says where memory ran out. The text is shared: a copy takes no memory.
class NamedOutOfMemory : public std::bad_alloc {
 public:
  explicit NamedOutOfMemory(OutOfMemoryText text) noexcept : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_->c_str(); }

 private:
  OutOfMemoryText text_;
};

// Memory ran out as the script's own values were made: "Memory ran out while running the script."
// and the excerpt of the script where it ran out.
class ScriptOutOfMemoryException final : public NamedOutOfMemory {
 public:
  explicit ScriptOutOfMemoryException(const parser::Location& where);
};

// The text of memory that ran out at a place: the sentence, then the excerpt of a known source
// place (as located failures show it); the sentence alone for none.
OutOfMemoryText outOfMemoryText(std::string sentence, const parser::Location* where);

// Raises the std::bad_alloc in flight (in its catch block) unchanged when it says where memory ran
// out, else as ScriptOutOfMemoryException at `where`. Composing the text may run out too: that
// plain failure goes on then.
[[noreturn]] void rethrowNamingScriptMemory(const parser::Location& where);

// The same, saying `text` (outOfMemoryText) else.
[[noreturn]] void rethrowNamingMemory(const OutOfMemoryText& text);

}  // namespace corvane::core

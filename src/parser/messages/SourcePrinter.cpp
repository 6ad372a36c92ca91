/*
 * Keeps one process-wide printer pointer, null until installed; the release store pairs with the
 * acquire load, so a reader that sees the pointer also sees the writes made before installing it.
 */
#include "parser/messages/SourcePrinter.h"

#include <atomic>

namespace corvane::parser {

namespace {
std::atomic<SourcePrinter> printer{nullptr};
}  // namespace

void installSourcePrinter(SourcePrinter p) noexcept { printer.store(p, std::memory_order_release); }

SourcePrinter installedSourcePrinter() noexcept { return printer.load(std::memory_order_acquire); }

}  // namespace corvane::parser

/*
 * Composes the texts of run-time errors from parts stored at the throw, joining them only when
 * message() is called. Reading failures shorten their content before storing it, and reasonOf
 * turns a caught exception into the reason text such errors carry.
 */
#include "runtime/core/exception/BuiltInExceptions.h"

#include "model/structure/CharSequence.h"
#include "module/reader/Reader.h"

namespace corvane::runtime {

// operation and symbol are kept as bare pointers, so they must outlive the exception; the
// subclasses pass string literals.
ArithmeticOperationException::ArithmeticOperationException(const char* operation, const char* symbol,
                                                           std::string leftText, std::string rightText,
                                                           std::string reason, parser::LocationRef location)
    : LocatedExecutionException(core::orUnknown(std::move(location))),
      operation_(operation),
      symbol_(symbol),
      leftText_(std::move(leftText)),
      rightText_(std::move(rightText)),
      reason_(std::move(reason)) {}

std::string ArithmeticOperationException::message() const {
  return std::string("Unable to resolve ") + operation_ + " operation: `" + leftText_ + " " + symbol_ + " " +
         rightText_ + "`. Reason: " + reason_;
}

std::string ExponentOutOfBoundsException::message() const {
  return "Exponent: `" + exponentText_ + "` is out of bound max value is: `" + std::to_string(kMaxExponent) +
         "` and min value is `0`.";
}

std::string InvalidComparisonException::message() const {
  return "Types `" + leftType_->name() + "` and `" + rightType_->name() + "` can not be compared.";
}

// The code point prints in decimal: 0x110000 shows as 1114112.
std::string InvalidUnicodeCodePointException::message() const {
  return "Unable to convert to character from invalid unicode code point. Code point: `" + std::to_string(codePoint_) +
         "`.";
}

ReadExecutionException ReadExecutionException::apply(parser::LocationRef location, const model::CharSequence& content,
                                                     std::string contentType, std::string reason) {
  std::string shown;
  // Comparing against the limit, rather than asking for the length, spares a streamed content from
  // being read to its end.
  if (content.lengthCompare(kMaxContentLength) > 0) {
    // With 30 characters, the first 23 stay and the dots make 26; exactly 25 are shown whole.
    // Cutting before encoding counts characters, not UTF-8 bytes.
    shown = content.subSequence(0, kMaxContentLength - 2)->toUtf8() + "...";
  } else {
    shown = content.toUtf8();
  }
  return ReadExecutionException(std::move(location), std::move(shown), std::move(contentType), std::move(reason));
}

std::string ReadExecutionException::message() const {
  return "Exception while reading '" + content_ + "' as '" + contentType_ + "' cause by:\n" + reason_;
}

std::string reasonOf(const std::exception& failure) {
  // An exception's class: exceptions keep no kind tag, the cast is their test.
  if (const auto* located = dynamic_cast<const parser::LocatableException*>(&failure)) {
    // Tested before what() is used, since the plain text would lack the place.
    return module::failureText(*located);
  }
  return failure.what();
}

}  // namespace corvane::runtime

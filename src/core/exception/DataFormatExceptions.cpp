/*
 * Composes the texts of the data-format, content-type, writer and input errors, and holds the
 * process-wide hook through which the two listing errors read the available formats. Until
 * renderMessage() is called, message() of a listing error asks the lister anew through the
 * captured context. renderMessage() stores the text and drops the context, and the stored text
 * answers from then on. A lister that fails empties the list instead of replacing the error being
 * reported.
 */
#include "core/exception/DataFormatExceptions.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>


namespace corvane::core {

namespace {

std::atomic<DataFormatListing::Lister> installedLister{nullptr};

// The registry's formats, or none when the context is closed or the registry fails.
std::vector<DataFormatDescription> formatsOf(const std::optional<model::CapturedContext>& context) {
  if (!context) return {};
  try {
    return DataFormatListing::formats(context->get());
  } catch (...) {
    // The message then simply ends after "are: ", with no names.
    return {};
  }
}

std::string listFormats(const std::optional<model::CapturedContext>& context) {
  std::vector<std::string> names;
  for (const DataFormatDescription& format : formatsOf(context)) names.push_back(format.name);
  // Sorting makes the text independent of registry order: json, csv is listed as `csv`, `json`.
  // The content types below keep the registry's order.
  std::sort(names.begin(), names.end());
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += "`" + names[i] + "`";
  }
  return text;
}

std::string listContentTypes(const std::optional<model::CapturedContext>& context) {
  std::string text;
  bool first = true;
  for (const DataFormatDescription& format : formatsOf(context)) {
    if (!first) text += ", ";
    first = false;
    text += "`" + format.defaultMimeType + "`";
  }
  return text;
}

}  // namespace

DataFormatListing::Lister DataFormatListing::install(Lister lister) noexcept {
  return installedLister.exchange(lister, std::memory_order_acq_rel);
}

std::vector<DataFormatDescription> DataFormatListing::formats(model::EvaluationContext& ctx) {
  // Loaded once, so that the null test and the call see the same pointer even when install() runs
  // in between.
  Lister lister = installedLister.load(std::memory_order_acquire);
  return lister ? lister(ctx) : std::vector<DataFormatDescription>();
}

std::string UnknownDataFormatException::message() const {
  if (rendered_) return *rendered_;
  return "Unknown data format `" + name_ + "`. Supported data formats are: " + listFormats(context_);
}

void UnknownDataFormatException::renderMessage() {
  if (rendered_) return;
  // The text must be composed before the context is released, because message() reads the formats
  // through it. If composing throws, the context is kept and a later call can try again.
  rendered_ = message();
  context_.reset();
}

std::string UnknownContentTypeException::message() const {
  if (rendered_) return *rendered_;
  return "Unknown content type `" + contentType_ + "`. Supported content types are: " + listContentTypes(context_);
}

void UnknownContentTypeException::renderMessage() {
  if (rendered_) return;
  rendered_ = message();
  context_.reset();
}

parser::LocationRef InvalidDataSourceForMimeType::location() const { return parser::UnknownLocation::ref(); }

std::string InvalidDataSourceForMimeType::message() const {
  return "'" + mimeType_ + "' requires a Stream Compatible content but found '" +
         (content_ ? content_->text : std::string("null")) + "' of type '" +
         (content_ ? content_->typeName : std::string("Null")) + "'";
}

// The characters form a set, not a suffix: with "\n." the text "Disk full.\n" becomes "Disk full".
std::string WriterExecutionException::removeTail(std::string text, std::string_view characters) {
  while (!text.empty() && characters.find(text.back()) != std::string_view::npos) text.pop_back();
  return text;
}

std::string WriterExecutionException::message() const {
  // A cause "Disk full." and a writer csv give "Disk full, while writing csv"; a missing or empty
  // cause gives "Error while writing csv".
  std::string text = causeMessage_ && !causeMessage_->empty() ? removeTail(*causeMessage_, "\n.") + ", while"
                                                               : std::string("Error while");
  text += " writing " + writerName_;
  const parser::LocationRef place = orUnknown(location());
  auto* source = core::dynCast<parser::CorvLocation>(place.get());
  // An unknown place adds only the period, an indexed one goes on a line of its own, and others
  // follow "at". orUnknown() has ruled out null, so both branches may dereference the place.
  if (source && parser::UnknownLocation::instance().equals(*source)) {
    text += ".";
  } else if (core::dynCast<parser::IndexedLocation>(place.get())) {
    text += ".\n " + place->locationString();
  } else {
    text += " at " + place->locationString() + ".";
  }
  return text;
}

// Throwing inside the base initializer means that no object with a null location ever comes into
// being.
InvalidUrlException::InvalidUrlException(parser::LocationRef location, std::string url)
    : LocatedExecutionException(location ? std::move(location)
                                         : throw std::invalid_argument("InvalidUrlException requires a location")),
      url_(std::move(url)) {}

}  // namespace corvane::core

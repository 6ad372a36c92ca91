/*
 * Runs a format's parser and gives its failures one shape, and copies an input's raw bytes to a
 * file. read and readRest call the format's own method and, from inside a catch block, hand what
 * was thrown to rethrowAsReadFailure, which passes it on or wraps it with the names of the reader
 * and the input. ReaderParsingException settles its place in the input when it is made, but
 * composes its text only when message is called.
 */
#include "module/reader/Reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "core/exception/IOException.h"
#include "core/exception/ReaderException.h"
#include "core/io/SeekableStream.h"
#include "model/values/Value.h"
#include "module/reader/ReaderLocation.h"
#include "module/reader/SourceProvider.h"
#include "parser/exception/CorvException.h"
#include "parser/location/CorvLocation.h"
#include "platform/library/OpenedLibrary.h"

namespace corvane::module {

namespace {

// Renders a reader location now, while the reader can still read the input back.
void resolvePlace(const parser::LocationRef& location) {
  if (auto* place = core::dynCast<ReaderLocation>(location.get())) place->resolve();
}

}  // namespace

std::string nameWithout(const std::type_info& type, std::string_view ending) {
  std::string name = parser::simpleClassName(type);
  // The size test comes first because size() - ending.size() is unsigned and would wrap for a
  // shorter name. A name with another ending stays whole.
  if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
    name.erase(name.size() - ending.size());
  }
  return name;
}

std::string failureText(const parser::LocatableException& failure) {
  std::string text = failure.message();
  const parser::LocationRef place = failure.location();
  if (auto* source = core::dynCast<parser::CorvLocation>(place.get());
      source && !source->equals(parser::UnknownLocation::instance())) {
    text += "\n" + source->locationString();
  }
  return text;
}

// The class's name for a text, not a class test.
std::string Reader::getName() const { return nameWithout(typeid(*this), "Reader"); }

model::ValueRef Reader::read(const std::string& name, model::EvaluationContext& ctx) {
  try {
    return doRead(name, ctx);
  } catch (...) {
    rethrowAsReadFailure(getName(), name, outOfMemory_);
  }
}

void Reader::readRest(const std::string& name, model::EvaluationContext& ctx) {
  try {
    doReadRest(name, ctx);
  } catch (...) {
    rethrowAsReadFailure(getName(), name, outOfMemory_);
  }
}

OutOfMemoryText Reader::outOfMemoryText(const std::string& name) const {
  return outOfMemory_ ? outOfMemory_ : ReaderOutOfMemoryException::textFor(getName(), name);
}

// Call this only while an exception is being handled: the bare throw raises that exception again
// to sort it by type, and with none in flight it ends the program. Handlers are tried from the
// top, so the specific ones must stay above std::bad_alloc and std::exception. A thrown object
// that matches none of them leaves unchanged.
void rethrowAsReadFailure(const std::string& readerName, const std::string& name, const OutOfMemoryText& memory) {
  try {
    throw;
  } catch (const ReaderParsingException&) {
    // A failure that already names its reader and input, such as one from a reader this one handed
    // the read to, is not wrapped a second time.
    throw;
  } catch (const core::ReaderException& e) {
    throw ReaderParsingException(readerName, name, failureText(e), e.location());
  } catch (const core::ExecutionException& e) {
    resolvePlace(e.location());
    throw;
  } catch (const core::InternalExecutionException&) {
    throw;
  } catch (const parser::LocatableException& e) {
    throw ReaderParsingException(readerName, name, failureText(e), e.location());
  } catch (const core::NamedOutOfMemory&) {
    throw;
  } catch (const std::bad_alloc&) {
    // (Composing the text may run out too: then that plain failure goes on.)
    throw ReaderOutOfMemoryException(memory ? memory : ReaderOutOfMemoryException::textFor(readerName, name));
  } catch (const platform::LibraryUnavailable&) {
    throw;
  } catch (const std::exception& e) {
    // The class's name for a text, not a class test.
    throw ReaderParsingException(readerName, name, parser::simpleClassName(typeid(e)) + " - " + e.what(),
                                 parser::UnknownLocation::ref());
  }
}

void SourceProviderAwareReader::copyContent(const std::filesystem::path& file, model::EvaluationContext& ctx) {
  Ref<core::SeekableStream> stream = core::SeekableStream::apply(sourceProvider()->asInputStream(ctx), ctx);
  // A source that can be read again is copied whole, from a reader of its own: a read has left the
  // source's stream at its end, and the source keeps its stream open.
  if (stream->canBeConsumedMultipleTimes()) stream = stream->spinOff(ctx);
  // Failures to close are swallowed, so that they neither hide the failure that stopped the copy
  // nor fail a finished one. After spinOff, `stream` is the second reader, and that is the one
  // closed.
  auto closeStream = [&] {
    try {
      stream->close();
    } catch (...) {
    }
  };
  try {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw core::IOException(file.string() + " (" + std::strerror(errno) + ")");
    std::uint8_t chunk[65536];
    try {
      for (std::int64_t n; (n = stream->read(chunk)) > 0;) {
        // write may take fewer bytes than offered: if it takes 40000 of 65536, the next call
        // offers the remaining 25536 from chunk + 40000.
        for (std::int64_t done = 0; done < n;) {
          const ssize_t written = ::write(fd, chunk + done, static_cast<std::size_t>(n - done));
          if (written < 0) {
            if (errno == EINTR) continue;
            throw core::IOException(file.string() + " (" + std::strerror(errno) + ")");
          }
          done += written;
        }
      }
    } catch (...) {
      ::close(fd);
      throw;
    }
    // Some file systems report a failed write only at close, so its result counts here. The call
    // stands outside the inner try because that handler closes fd too and would close it twice.
    if (::close(fd) != 0) throw core::IOException(file.string() + " (" + std::strerror(errno) + ")");
  } catch (...) {
    closeStream();
    throw;
  }
  closeStream();
}

ReaderParsingException::ReaderParsingException(std::string readerName, std::string inputName,
                                               std::optional<std::string> innerMessage, parser::LocationRef location)
    : readerName_(std::move(readerName)),
      inputName_(std::move(inputName)),
      innerMessage_(std::move(innerMessage)),
      location_(core::orUnknown(std::move(location))) {
  // Reads the member, since the parameter has been moved from.
  resolvePlace(location_);
}

OutOfMemoryText ReaderOutOfMemoryException::textFor(const std::string& readerName, const std::string& inputName) {
  return std::make_shared<const std::string>("Memory ran out while reading `" + inputName + "` as " + readerName + ".");
}

// The inner message "Unexpected end.\n" for input "payload", reader "Json" and the unknown
// location gives "Unexpected end, while reading `payload` as Json."
std::string ReaderParsingException::message() const {
  std::string text;
  if (!innerMessage_ || innerMessage_->empty()) {
    text = "Error while";
  } else {
    text = *innerMessage_;
    while (!text.empty() && (text.back() == '.' || text.back() == '\n')) text.pop_back();
    text += ", while";
  }
  text += " reading `" + inputName_ + "` as " + readerName_;
  const auto* corv = core::dynCast<parser::CorvLocation>(location_.get());
  if (corv && corv->equals(parser::UnknownLocation::instance())) return text + ".";
  if (core::dynCast<parser::IndexedLocation>(location_.get())) return text + ".\n " + location_->locationString();
  return text + " at " + location_->locationString() + ".";
}

}  // namespace corvane::module

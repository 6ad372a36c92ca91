#include "runtime/core/functions/binary/LinesFunctionValues.h"

#include <array>
#include <new>
#include <utility>
#include <vector>

#include "core/Utf.h"
#include "model/EvaluationContext.h"
#include "model/values/ArrayValue.h"
#include "model/values/BinaryValue.h"
#include "model/values/StringValue.h"
#include "module/option/SharedOptions.h"
#include "module/reader/TimeLimitPoll.h"
#include "runtime/core/exception/BuiltInExceptions.h"
#include "runtime/core/functions/binary/IteratorSeekableInputStream.h"

namespace corvane::runtime {

namespace {

// The lines of a byte stream, decoded block by block as they are asked for; the bytes read count
// against the run's time limit, so a walk over all of them in one call (a size, a negative index)
// ends with the run.
class DecodedLineIterator final : public model::Iterator<ValueRef> {
 public:
  DecodedLineIterator(Ref<core::SeekableStream> stream, const platform::Charset& charset, module::TimeLimitPoll timeLimit)
      : stream_(std::move(stream)), decoder_(charset.newStrictDecoder()), timeLimit_(std::move(timeLimit)) {}

  bool hasNext() override {
    if (!pending_) pending_ = readLine();
    return pending_.has_value();
  }
  ValueRef next() override {
    if (!hasNext()) throw model::NoSuchElementError();
    std::u16string line = std::move(*pending_);
    pending_.reset();
    return model::StringValue::apply(std::move(line));
  }

 private:
  // The line read so far stays when a fill fails (the run's time limit): the next call goes on with it.
  std::optional<std::u16string> readLine() {
    for (;;) {
      if (position_ == chars_.size() && !fill()) {
        if (!lineStarted_) return std::nullopt;
        lineStarted_ = false;
        return std::exchange(line_, {});
      }
      if (skipLineFeed_) {
        skipLineFeed_ = false;
        if (chars_[position_] == u'\n') {
          ++position_;
          continue;
        }
      }
      const std::size_t end = chars_.find_first_of(u"\r\n", position_);
      if (end == std::u16string::npos) {
        line_.append(chars_, position_);
        position_ = chars_.size();
        lineStarted_ = true;
        continue;
      }
      line_.append(chars_, position_, end - position_);
      skipLineFeed_ = chars_[end] == u'\r';
      position_ = end + 1;
      lineStarted_ = false;
      return std::exchange(line_, {});
    }
  }

  // The next decoded characters in place of the taken ones; false at the end of the input.
  bool fill() {
    chars_.clear();
    position_ = 0;
    std::array<char16_t, 4096> out;
    while (chars_.empty()) {
      if (finished_) return false;
      if (needsBytes_ && !inputEnded_) {
        // Bytes of a sequence cut off at the end of the block go before the next ones.
        std::copy(bytes_.begin() + byteStart_, bytes_.begin() + byteEnd_, bytes_.begin());
        byteEnd_ -= byteStart_;
        byteStart_ = 0;
        const std::int64_t count = stream_->read(std::span(bytes_.data() + byteEnd_, bytes_.size() - byteEnd_));
        if (count < 0) {
          inputEnded_ = true;
        } else {
          byteEnd_ += static_cast<std::size_t>(count);
        }
        needsBytes_ = false;
        // Asked once the bytes are held: a cut run leaves them to the next call.
        if (count > 0) timeLimit_.count(count);
      }
      const std::uint8_t* in = bytes_.data() + byteStart_;
      char16_t* written = out.data();
      const platform::CoderResult result =
          decoder_->decode(in, bytes_.data() + byteEnd_, written, out.data() + out.size(), inputEnded_);
      byteStart_ = static_cast<std::size_t>(in - bytes_.data());
      chars_.append(out.data(), written);
      if (result == platform::CoderResult::Underflow) {
        if (inputEnded_) {
          finished_ = true;
        } else {
          needsBytes_ = true;
        }
      }
    }
    return true;
  }

  Ref<core::SeekableStream> stream_;
  std::unique_ptr<platform::TextDecoder> decoder_;
  module::TimeLimitPoll timeLimit_;
  std::array<std::uint8_t, 8192> bytes_;
  std::size_t byteStart_ = 0;
  std::size_t byteEnd_ = 0;
  bool needsBytes_ = true;
  bool inputEnded_ = false;
  bool finished_ = false;
  std::u16string chars_;
  std::size_t position_ = 0;
  bool skipLineFeed_ = false;
  std::u16string line_;
  bool lineStarted_ = false;
  std::optional<std::u16string> pending_;
};

std::string textOf(const ValueRef& value, EvaluationContext& ctx) {
  return model::RuntimeTypes::get(TypeKind::String).coerce(value, *value, ctx)->evaluate(ctx).asText()->toUtf8();
}

}  // namespace

ValueRef ReadLinesFunctionValue::doExecute(const ValueRef& content, const ValueRef& charset,
                                           EvaluationContext& ctx) const {
  const model::BinaryRef stream =
      model::RuntimeTypes::get(TypeKind::Binary).coerce(content, *content, ctx)->evaluate(ctx).as<model::BinaryRef>();
  try {
    const std::string name = textOf(charset, ctx);
    if (!platform::Charset::isLegalName(core::toUtf16(name))) {
      throw ReadLinesExecutionException(location(), "Illegal Charset: `" + name + "`.");
    }
    const platform::Charset* decoding = platform::Charset::forName(name);
    if (!decoding) throw ReadLinesExecutionException(location(), "Unsupported Charset: `" + name + "`.");
    return makeRef<const model::IteratorArrayValue>(makeRef<DecodedLineIterator>(stream, *decoding, module::TimeLimitPoll(ctx)),
                                                    here());
  } catch (const ReadLinesExecutionException&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const core::InternalExecutionException&) {
    throw;
  } catch (const std::exception& e) {
    throw ReadLinesExecutionException(location(), reasonOf(e));
  }
}

ValueRef WriteLinesFunctionValue::doExecute(const ValueRef& content, const ValueRef& charset,
                                            EvaluationContext& ctx) const {
  const model::ArraySeqRef lines =
      model::RuntimeTypes::get(TypeKind::Array).coerce(content, *content, ctx)->evaluate(ctx).as<model::ArraySeqRef>();
  const std::string name = textOf(charset, ctx);
  const platform::Charset* encoding = platform::Charset::forName(name);
  if (!encoding) throw module::UnsupportedCharsetException(location(), name);
  const auto stream = makeRef<IteratorSeekableInputStream>(lines->toIterator(), *encoding, ctx);
  ctx.registerCloseable(stream);
  return model::BinaryValues::apply(stream, ctx);
}

}  // namespace corvane::runtime

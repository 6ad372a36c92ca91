/*
 * Parses a two-part multipart body held in memory, then walks the resulting value tree recursively
 * from the root. At each value it compares the kind-based checks (isa and asDelegate) with what
 * dynamic_cast says, so a class whose declared kind disagrees with its C++ type fails here. Part
 * contents are counted but not opened.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <vector>

#include "model/EvaluationContext.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/Content.h"
#include "model/values/wrappers/DelegateValues.h"
#include "module/core/multipart/LazyBodyPartValue.h"
#include "module/core/multipart/MultiPartReader.h"
#include "module/reader/SourceProvider.h"
#include "parser/location/CorvLocation.h"
#include "support/TestContexts.h"

namespace corvane::module {
namespace {

// A part's content is a LazyBodyPartValue, told by its value kind; every value of the read answers
// the kind test and the delegate query as the classes do.
TEST(MultiPartValuesTest, PartContentsCarryTheirKind) {
  testing::TestContext context;
  model::EvaluationContext& ctx = *context.context;
  // Part "a" names a content type and part "b" does not; both have to come back as lazy contents.
  constexpr std::string_view body =
      "--XB\r\nContent-Disposition: form-data; name=\"a\"\r\nContent-Type: text/plain\r\n\r\none\r\n"
      "--XB\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\ntwo\r\n--XB--\r\n";
  auto reader = makeRef<MultiPartReader>(SourceProvider::apply(std::vector<std::uint8_t>(body.begin(), body.end())),
                                         makeRef<MultiPartReaderSettings>());
  // The boundary has to be set before read, which splits the body on it.
  reader->setOption(parser::UnknownLocation::ref(), "boundary", std::string("XB"), ctx);
  int lazy = 0;
  // A std::function, because the lambda has to call itself for nested members.
  std::function<void(const model::ValueRef&)> visit = [&](const model::ValueRef& value) {
    const model::Value* v = value.get();
    EXPECT_EQ(core::isa<LazyBodyPartValue>(v), dynamic_cast<const LazyBodyPartValue*>(v) != nullptr);
    EXPECT_EQ(v->asDelegate(), dynamic_cast<const model::DelegateValue*>(v));
    if (core::isa<LazyBodyPartValue>(v)) {
      ++lazy;
      EXPECT_EQ(v->valueKind(), model::ValueKind::LazyBodyPartValue);
      return;  // its content is read only when used
    }
    const model::Content content = v->evaluate(ctx);
    if (const auto* members = content.getIf<model::ObjectSeqRef>()) {
      for (model::PairIteratorRef it = (*members)->toIterator(ctx); it->hasNext();) visit(it->next().value());
    }
  };
  visit(reader->read("payload", ctx));
  // One for each part; zero would mean the walk never reached the contents and the checks above
  // proved little.
  EXPECT_EQ(lazy, 2);
}

}  // namespace
}  // namespace corvane::module

/*
 * Checks how resource identifiers are turned into source text and pre-compiled bytes, and how
 * resolvers are combined. Most lookups run against a fixed set of embedded files; a local lookup
 * source and a host stub add further places to search, which shows who is asked first and who is
 * asked at all. The last test covers the resources themselves: when two are equal, and how a lazy
 * one reads its content once and recovers from a failed read.
 */
#include "sdk/CorvResourceResolver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <span>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/HostResolverStub.h"

namespace corvane::testing {
// Only declared here. The tests rely on the order of its entries, since one of them is picked by
// index.
std::span<const core::EmbeddedResource> fixtureResources();
}

namespace corvane::sdk {
namespace {

using parser::ResourceIdentifier;

std::shared_ptr<ClassLoaderCorvResourceResolver> fixture() {
  return ClassLoaderCorvResourceResolver::over(std::make_shared<EmbeddedResourceSource>(testing::fixtureResources()));
}

// The order is by byte value, so `cv/Core` precedes `cv/core` and `.bcvl` precedes `.cvl`. That
// makes entry 3 `cv/core/Strings.bcvl`, which the next test counts on.
TEST(CorvResourceResolverTest, EmbedsEveryFixtureFileInPathOrder) {
  std::vector<std::string> paths;
  for (const auto& entry : testing::fixtureResources()) paths.emplace_back(entry.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"cv/Core.bcvl", "cv/Core.cvl", "cv/core/Numbers.cvl", "cv/core/Strings.bcvl",
                                             "cv/core/Strings.cvl", "cv/module/Empty.cvl", "cv/module/Orphan.bcvl"}));
  EXPECT_EQ(testing::fixtureResources()[3].bytes.size(), 4u);
}

TEST(CorvResourceResolverTest, FindsSourcesAndPreCompiledFormsBesideThem) {
  auto resolver = fixture();
  // The parts of the identifier become directories and a file name: `cv::core::Strings` leads to
  // `cv/core/Strings.cvl`.
  auto strings = resolver->resolve(ResourceIdentifier("cv::core::Strings"));
  ASSERT_TRUE(strings);
  EXPECT_EQ((*strings)->url(), "resource:/cv/core/Strings.cvl");
  // The escapes are the UTF-8 bytes of an accented letter, so text outside ASCII must come back
  // byte for byte.
  EXPECT_EQ((*strings)->content(), "%cv 2.0\nfun upper(s) = s\n// \xc3\xa9t\xc3\xa9\n");
  // An empty file is still found; it gives a resource with empty content, not a missing one.
  EXPECT_EQ(resolver->resolve(ResourceIdentifier("cv::module::Empty")).value()->content(), "");

  auto binary = resolver->resolveBinary(ResourceIdentifier("cv::core::Strings"));
  ASSERT_TRUE(binary);
  EXPECT_EQ((*binary)->url(), "resource:/cv/core/Strings.cvl");  // named after its source
  const auto bytes = (*binary)->bytes();
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), (std::vector<std::uint8_t>{0xC0, 0xB1, 0xC0, 0xB1}));
  EXPECT_EQ(bytes.data(), testing::fixtureResources()[3].bytes.data());  // read in place, not copied
  // A borrowed pointer, valid while binary holds the resource. It allows isResolved to be asked
  // without causing the read.
  const auto* lazy = dynamic_cast<const LazyCorvResource*>((*binary)->sourceCorvResource().get());
  ASSERT_NE(lazy, nullptr);
  EXPECT_FALSE(lazy->isResolved());  // the source text is read on first use only
  // Asking the binary for its content goes through the lazy source, which is what turns isResolved
  // to true below.
  EXPECT_EQ((*binary)->content(), (*strings)->content());
  EXPECT_TRUE(lazy->isResolved());

  // Source only; a pre-compiled form without its source is never found.
  EXPECT_TRUE(resolver->resolve(ResourceIdentifier("cv::core::Numbers")));
  EXPECT_FALSE(resolver->resolveBinary(ResourceIdentifier("cv::core::Numbers")));
  EXPECT_FALSE(resolver->resolveBinary(ResourceIdentifier("cv::module::Orphan")));
  EXPECT_FALSE(resolver->canResolveResource(ResourceIdentifier("cv::module::Orphan")));
  EXPECT_FALSE(resolver->resolve(ResourceIdentifier("cv::Missing")));
  EXPECT_TRUE(resolver->resolveAll(ResourceIdentifier("cv::Missing")).empty());

  // A loader name changes the source extension only.
  EXPECT_FALSE(resolver->resolve(ResourceIdentifier("cv::core::Strings", std::string("json"))));
  // The pre-compiled form keeps its own extension, so the identifier that found no source just
  // above still finds the bytes.
  EXPECT_TRUE(resolver->resolveBinary(ResourceIdentifier("cv::core::Strings", std::string("json"))));

  // With no sources at all, lookups come back empty instead of failing.
  EXPECT_FALSE(ClassLoaderCorvResourceResolver({}).resolveUrl("cv/Core.cvl"));
  EXPECT_TRUE(ClassLoaderCorvResourceResolver({}).resolveAll(ResourceIdentifier("cv::Core")).empty());
}

TEST(CorvResourceResolverTest, SourcesAreAskedInOrder) {
  auto first = std::make_shared<EmbeddedResourceSource>(testing::fixtureResources());
  // Knows a single path but offers two resources for it, so that resolve and resolveAll give
  // different results.
  struct Second final : ResourceLookupSource {
    std::vector<ResourceLocator> locate(std::string_view path) const override {
      if (path != "cv/Core.cvl") return {};
      return {{"second:/a", [] { return std::string("a"); }}, {"second:/b", [] { return std::string("b"); }}};
    }
  } second;
  // The resolver is given functions that return plain pointers, so first and second must outlive
  // it.
  ClassLoaderCorvResourceResolver resolver(
      {[&] { return static_cast<const ResourceLookupSource*>(first.get()); }, [&] { return &second; }});
  // resolve stops at the first hit, while resolveAll below joins the results of all sources, in
  // source order and then in the order each source lists them.
  EXPECT_EQ(resolver.resolve(ResourceIdentifier("cv::Core")).value()->url(), "resource:/cv/Core.cvl");
  std::vector<std::string> urls;
  for (const auto& r : resolver.resolveAll(ResourceIdentifier("cv::Core"))) urls.push_back(r->url());
  EXPECT_EQ(urls, (std::vector<std::string>{"resource:/cv/Core.cvl", "second:/a", "second:/b"}));

  // The calling thread's context source is the second default source.
  {
    // Makes second this thread's context source until the block ends; the same lookup after the
    // block finds nothing.
    ThreadContextResources::Scope scope(second);
    EXPECT_EQ(ClassLoaderCorvResourceResolver::contextClassloaderOnly()->resolve(ResourceIdentifier("cv::Core")).value()->url(),
              "second:/a");
  }
  EXPECT_FALSE(ClassLoaderCorvResourceResolver::contextClassloaderOnly()->resolve(ResourceIdentifier("cv::Core")));
}

TEST(CorvResourceResolverTest, ChainedAndTwoLevelResolvers) {
  auto host = std::make_shared<testing::HostResolverStub>();
  host->add("cv::Core", "host core").add("a::B", "host b");
  // Both members know `cv::Core`, but only the host knows `a::B`. The first therefore shows
  // precedence, with 2 results from resolveAll, and the second shows the fall-through.
  ChainedCorvResourceResolver chain({fixture(), host});
  EXPECT_EQ(chain.resolve(ResourceIdentifier("cv::Core")).value()->url(), "resource:/cv/Core.cvl");
  EXPECT_EQ(chain.resolve(ResourceIdentifier("a::B")).value()->content(), "host b");
  EXPECT_EQ(chain.resolveAll(ResourceIdentifier("cv::Core")).size(), 2u);
  EXPECT_TRUE(chain.canResolveResource(ResourceIdentifier("a::B")));
  EXPECT_TRUE(chain.resolveBinary(ResourceIdentifier("cv::core::Strings")));

  int childCalls = 0;
  // The child resolver comes from a function, and the counter shows when it is needed: not when
  // the parent has the resource, once for resolveAll, and again when the parent misses. The
  // function is called each time, so its result is not kept between lookups.
  TwoLevelCorvResourceResolver twoLevel(fixture(), [&]() -> ResolverRef {
    ++childCalls;
    return host;
  });
  EXPECT_TRUE(twoLevel.resolve(ResourceIdentifier("cv::Core")));
  EXPECT_EQ(childCalls, 0);
  EXPECT_EQ(twoLevel.resolveAll(ResourceIdentifier("cv::Core")).size(), 2u);
  EXPECT_EQ(childCalls, 1);
  EXPECT_EQ(twoLevel.resolve(ResourceIdentifier("a::B")).value()->content(), "host b");
  EXPECT_EQ(childCalls, 2);

  const ResolverRef& empty = EmptyCorvResourceResolver::instance();
  EXPECT_FALSE(empty->canResolveResource(ResourceIdentifier("cv::Core")));
  EXPECT_FALSE(empty->resolveBinary(ResourceIdentifier("cv::Core")));
}

TEST(CorvResourceResolverTest, ResourcesCompareAndReadOnce) {
  auto source = DefaultCorvResource::make("u", "text");
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2});
  // Equal content in a different buffer, to tell comparison by identity from comparison by value.
  auto same = std::make_shared<const std::vector<std::uint8_t>>(*bytes);
  // Binary resources are equal when they share the same buffer; the copy with the same bytes is
  // not equal.
  EXPECT_TRUE(BinaryCorvResource::make(bytes, source)->equals(*BinaryCorvResource::make(bytes, source)));
  EXPECT_FALSE(BinaryCorvResource::make(bytes, source)->equals(*BinaryCorvResource::make(same, source)));
  // A view does not own the bytes, so bytes has to stay alive while the viewing resources are
  // used.
  const std::span<const std::uint8_t> lasting(*bytes);
  EXPECT_TRUE(BinaryCorvResource::viewing(lasting, source)->equals(*BinaryCorvResource::viewing(lasting, source)));
  EXPECT_FALSE(BinaryCorvResource::viewing(lasting, source)->equals(*BinaryCorvResource::viewing(*same, source)));
  // Owning and viewing resources differ even over the very same bytes.
  EXPECT_FALSE(BinaryCorvResource::viewing(lasting, source)->equals(*BinaryCorvResource::make(bytes, source)));
  // Text resources, by contrast, compare by value: a separately made one with the same URL and
  // text is equal.
  EXPECT_TRUE(DefaultCorvResource::make("u", "text")->equals(*source));

  // Atomic because the reader may run on whichever of the threads below gets there first.
  std::atomic<int> calls{0};
  auto lazy = LazyCorvResource::make("lazy:/x", [&] {
    ++calls;
    return DefaultCorvResource::make("lazy:/x", "read");
  });
  // The URL is known from the start, so asking for it must not trigger the read.
  EXPECT_EQ(lazy->url(), "lazy:/x");
  EXPECT_EQ(calls, 0);
  std::vector<std::thread> threads;
  // Eight threads ask at once; all must see the text, although the reader runs a single time.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { EXPECT_EQ(lazy->content(), "read"); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(calls, 1);

  int attempts = 0;
  // Throws on the first attempt and succeeds on the second.
  auto flaky = LazyCorvResource::make("flaky", [&]() -> CorvResourceRef {
    if (++attempts == 1) throw std::runtime_error("not yet");
    return DefaultCorvResource::make("flaky", "ok");
  });
  // A failed read passes its exception on and is not remembered, so the next call runs the reader
  // again and the resource ends up resolved.
  EXPECT_THROW(flaky->content(), std::runtime_error);
  EXPECT_EQ(flaky->content(), "ok");
  EXPECT_TRUE(flaky->isResolved());
}

}  // namespace
}  // namespace corvane::sdk

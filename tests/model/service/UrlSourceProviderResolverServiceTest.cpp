/*
 * Resolves URLs through the resolver of a test context and compares either the text read or the
 * failure's message and location. Successful cases go through read(), which follows the whole path
 * from URL to provider to stream to bytes. Failing cases go through failure(), which takes the
 * expected exception type as its template argument and can be given another resolver. The expected
 * messages are exact, so rewording one in the resolver breaks these tests.
 */
#include "model/service/UrlSourceProviderResolverService.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/EngineResources.h"
#include "core/exception/DataFormatExceptions.h"
#include "core/io/BinaryStreams.h"
#include "model/ServiceManager.h"
#include "module/reader/SourceProvider.h"
#include "platform/charset/Charset.h"
#include "support/TempDirectory.h"
#include "support/TestContexts.h"

namespace corvane::model {
namespace {

// Two characters with no terminator, so the text read back equals "hi" exactly.
constexpr std::uint8_t kResource[] = {'h', 'i'};

class UrlSourceProviderResolverServiceTest : public ::testing::Test {
 protected:
  // Runs before each test, so one process adds the same path repeatedly, with the same bytes.
  void SetUp() override { core::EngineResources::add("test/resolver.txt", kResource); }

  std::string read(const std::string& url) {
    Ref<module::SourceProvider> provider =
        resolver().resolveResource(url, here, platform::Charset::utf8());
    // Compares addresses: the provider must hand back the very charset object it was given, not an
    // equal one.
    EXPECT_EQ(&provider->charset(), &platform::Charset::utf8());
    EXPECT_FALSE(provider->mimeType().has_value());
    Ref<core::InputStream> in = provider->asInputStream(*context.context);
    const std::vector<std::uint8_t> bytes =
        core::getBytesFromInputStream(*in, *context.manager->memoryService(), true);
    return std::string(bytes.begin(), bytes.end());
  }
  // The message of the failure resolving the url, and checks its location.
  template <class Error>
  std::string failure(const std::string& url, const UrlSourceProviderResolverService* service = nullptr) {
    // Only Error and types derived from it are caught; another exception leaves the helper and
    // fails the test.
    try {
      (service ? *service : resolver()).resolveResource(url, here, platform::Charset::utf8());
    } catch (const Error& e) {
      EXPECT_EQ(e.location()->locationString(), "here");
      return e.message();
    }
    // Reached only when nothing was thrown. The empty string lets the caller's comparison run as
    // well.
    ADD_FAILURE() << url << " did not fail as expected";
    return "";
  }
  UrlSourceProviderResolverService& resolver() { return *context.manager->resourceResolver(); }

  testing::TestContext context;
  parser::DefaultLocationCapable here{[] { return parser::SimpleLocation::make("here"); }};
};

TEST_F(UrlSourceProviderResolverServiceTest, EngineResourcesWithOrWithoutALeadingSlash) {
  EXPECT_EQ(read("classpath://test/resolver.txt"), "hi");
  EXPECT_EQ(read("classpath:///test/resolver.txt"), "hi");
  EXPECT_EQ(read("resource:/test/resolver.txt"), "hi");
  EXPECT_EQ(failure<core::InvalidLocationException>("classpath:///nope.txt"), "Unable to find resource '/nope.txt'.");
  EXPECT_EQ(failure<core::InvalidLocationException>("classpath://nope.txt"), "Unable to find resource 'nope.txt'.");
}

TEST_F(UrlSourceProviderResolverServiceTest, ResourcePathsAreNormalisedAndStayInsideTheResources) {
  // The folders "other" and "a" are not registered: "other/../test/resolver.txt" has to be reduced
  // to "test/resolver.txt" by its text before the lookup.
  for (const char* url : {"classpath://test/./resolver.txt", "classpath://test//resolver.txt",
                          "classpath://other/../test/resolver.txt", "resource:/a/../test/resolver.txt"}) {
    EXPECT_EQ(read(url), "hi") << url;
  }
  EXPECT_EQ(failure<core::InvalidLocationException>("classpath://../test/resolver.txt"),
            "Unable to find resource '../test/resolver.txt'.");
  // The first ".." cancels "test" and the second climbs above the root, so the lookup fails
  // although the rest names a registered resource. The message quotes the path before normalising.
  EXPECT_EQ(failure<core::InvalidLocationException>("classpath://test/../../test/resolver.txt"),
            "Unable to find resource 'test/../../test/resolver.txt'.");
  // Pins only that climbing out fails for this scheme too, not the exception type.
  EXPECT_ANY_THROW(read("resource:/../test/resolver.txt"));
}

TEST_F(UrlSourceProviderResolverServiceTest, UrlsNoHandlerTakesAreInvalid) {
  // Schemes match by case, so "Classpath" is refused; a bare file name and an empty string are
  // refused the same way.
  for (const char* url : {"Classpath://test/resolver.txt", "data.json", "http://example.com/a.json", "ftp://h/x",
                          "jar:file:/a.jar!/x", ""}) {
    EXPECT_EQ(failure<core::InvalidUrlException>(url), std::string("Invalid url `") + url + "`.");
  }
  // With no handlers at all, even a URL that the context's resolver serves is invalid.
  const ProtocolUrlSourceProviderResolverService none({});
  EXPECT_EQ(failure<core::InvalidUrlException>("classpath://test/resolver.txt", &none),
            "Invalid url `classpath://test/resolver.txt`.");
}

TEST_F(UrlSourceProviderResolverServiceTest, FilesAreOpenedAndOpeningFailuresAreReadErrors) {
  testing::TempDirectory dir;
  const std::filesystem::path file = dir.path() / "a b.txt";
  // The temporary stream closes at the end of this statement, so the content is on disk before it
  // is read.
  std::ofstream(file) << "content";
  // The file name holds a real space, so this passes only if "%20" is decoded before opening.
  EXPECT_EQ(read("file://" + (dir.path() / "a%20b.txt").string()), "content");
  EXPECT_EQ(read("file:" + (dir.path() / "a%20b.txt").string()), "content");

  const std::string missing = "file://" + (dir.path() / "missing.txt").string();
  EXPECT_EQ(failure<core::ReadProtocolException>(missing),
            "Exception while trying to access content at `" + missing +
                "`. Caused by: FileNotFoundException " + (dir.path() / "missing.txt").string() +
                " (No such file or directory)");
  // Unlike "classpath:", a missing "resource:" entry is a read error, and its cause repeats the
  // whole URL instead of a path.
  EXPECT_EQ(failure<core::ReadProtocolException>("resource:/nope.txt"),
            "Exception while trying to access content at `resource:/nope.txt`. Caused by: FileNotFoundException "
            "resource:/nope.txt");
}

}  // namespace
}  // namespace corvane::model

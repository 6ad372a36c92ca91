/*
 * Checks how data formats are matched, configured and looked up. A format is first tested alone:
 * its media type patterns, its option defaults and the setting of options on its readers and
 * writers. Loader services over lists of formats follow, where the first match in list order wins,
 * results are cached and a change notice makes later lookups load again. The last tests cover the
 * manager that picks a loader from the execution's services, the built-in formats, and a format
 * built from a descriptor. Charsets and formats are mostly compared by address, so identity is
 * part of what is checked.
 */
#include "module/DataFormat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/env/ServiceProvider.h"
#include "core/exception/DataFormatExceptions.h"
#include "core/exception/OptionExceptions.h"
#include "core/exception/ValueContentExceptions.h"
#include "model/CorvServicesProvider.h"
#include "model/ServiceManager.h"
#include "model/service/SecurityManagerService.h"
#include "model/values/StringValue.h"
#include "module/DataFormatFactories.h"
#include "module/DataFormatManager.h"
#include "module/DataFormats.h"
#include "module/TestFormats.h"
#include "parser/location/CorvLocation.h"
#include "support/TestContexts.h"

namespace corvane::module {
namespace {

using testformats::mime;
using testformats::TestFormat;

// The two patterns split the work: the first takes the plain subtype `json` under whatever main
// type, the second takes subtypes with the suffix `+json`. Several tests below depend on the first
// one also matching `multipart/json`.
TestFormat jsonLike() {
  return TestFormat("json", {parser::MimeType("*", "json"), parser::MimeType("*", "*+json")}, {".json"},
                    &platform::Charset::utf8());
}

TEST(DataFormatTest, MediaTypePatterns) {
  const TestFormat json = jsonLike();
  // `application/vnd.api+json` passes through the suffix pattern, the others through the plain
  // one. Parameters such as the charset and the case of the letters play no part in the match.
  for (const char* accepted : {"application/json", "text/json", "application/vnd.api+json", "application/json; charset=UTF-8",
                               "Application/JSON"}) {
    EXPECT_TRUE(json.acceptsMimeType(mime(accepted))) << accepted;
  }
  // `application/a+b+json` ends in `+json` but has two plus signs and is refused, so the suffix
  // pattern is not a plain test of how the text ends. `jsonx` shows that a common beginning is not
  // enough either.
  for (const char* refused : {"application/jsonx", "application/x-json+xml", "application/a+b+json", "application/xml"}) {
    EXPECT_FALSE(json.acceptsMimeType(mime(refused))) << refused;
  }
  EXPECT_FALSE(json.acceptsMimeType(std::nullopt));
  // The suffix pattern does not cover the bare subtype, so a format that wants both has to declare
  // both, as jsonLike does.
  const TestFormat suffixOnly("s", {parser::MimeType("*", "*+json")});
  EXPECT_FALSE(suffixOnly.acceptsMimeType(mime("application/json")));
  const TestFormat any("any", {parser::MimeType("*", "*")});
  EXPECT_TRUE(any.acceptsMimeType(mime("x/y")));
}

TEST(DataFormatTest, SettingsStartAtTheDeclaredDefaults) {
  const TestFormat json = jsonLike();
  EXPECT_EQ(&json.readerOptions(), &json.readerOptions());  // declared once
  // Settings are made anew for each call, so options set on one reader do not reach another. Both
  // temporaries live until the end of the statement, so the addresses cannot be equal through
  // reuse of memory.
  EXPECT_NE(json.readerSettings().get(), json.readerSettings().get());
  EXPECT_EQ(json.writerOptions().names(),
            (std::vector<std::string>{"deferred", "bufferSize", "encoding", "skipNullOn", "indent"}));

  // createWriterSettings applies the declared defaults, which gives a buffer of 8192, whereas the
  // plain writerSettings call further down leaves the 4096 the object starts with. The encoding
  // default follows from the charset the format was made with.
  auto settings = json.createWriterSettings();
  auto& writer = dynamic_cast<testformats::TestWriterSettings&>(*settings);
  EXPECT_TRUE(writer.indent());
  EXPECT_FALSE(writer.deferred());
  EXPECT_EQ(writer.encoding(), std::optional<std::string>("UTF-8"));
  EXPECT_EQ(writer.bufferSize(), 8192);
  // The option is an optional, so this checks that it is empty, not that it holds false.
  EXPECT_FALSE(writer.skipNullOn());
  // Without initialisation the buffer size is the character-buffer size.
  EXPECT_EQ(dynamic_cast<testformats::TestWriterSettings&>(*json.writerSettings()).bufferSize(), 4096);

  // `auto` without a reference copies the settings. The object that createReaderSettings returns
  // is gone after this statement, so a reference into it would dangle.
  auto reader = dynamic_cast<testformats::TestReaderSettings&>(*json.createReaderSettings());
  EXPECT_FALSE(reader.streaming());
  EXPECT_EQ(reader.maxEntityCount(), 1);
  EXPECT_TRUE(json.readerOptions().find("maxEntityCount")->isSecurityKind());
}

TEST(DataFormatTest, SetOptionByExactName) {
  corvane::testing::TestContext context;
  const TestFormat json = jsonLike();
  auto writer = json.writer({}, std::nullopt, *context.context);
  const parser::LocationRef here = parser::UnknownLocation::ref();
  try {
    // Option names are matched with their case, unlike the format names looked up later in this
    // file. The error lists the valid names in the order in which they were declared.
    writer->setOption(here, "Indent", false, *context.context);
    FAIL();
  } catch (const core::InvalidOptionException& e) {
    EXPECT_EQ(e.message(),
              "Option `Indent` is not valid. Valid options are: `deferred`, `bufferSize`, `encoding`, `skipNullOn`, `indent`");
  }
  auto& settings = dynamic_cast<testformats::TestWriterSettings&>(writer->settings());
  // Text is converted to the type of the option, so the string "16384" ends up as a number.
  writer->setOption(here, "bufferSize", std::string("16384"), *context.context);
  EXPECT_EQ(settings.bufferSize(), 16384);
  // The value 7 is refused and 8 is accepted below, so 8 is the smallest size allowed. A refused
  // value must leave the earlier one, 16384, in place.
  EXPECT_THROW(writer->setOption(here, "bufferSize", std::int32_t{7}, *context.context), core::InvalidNumberRangeException);
  EXPECT_EQ(settings.bufferSize(), 16384);
  writer->setOption(here, "bufferSize", std::int32_t{8}, *context.context);
  EXPECT_EQ(settings.bufferSize(), 8);
  writer->setOption(here, "indent", std::string("FALSE"), *context.context);
  EXPECT_FALSE(settings.indent());
  EXPECT_EQ(settings.skipNullOn(), std::nullopt);

  // An unknown charset name is accepted when set and fails when the charset is asked for.
  writer->setOption(here, "encoding", std::string("no-such-charset"), *context.context);
  try {
    settings.charset(*context.context);
    FAIL();
  } catch (const UnsupportedCharsetException& e) {
    EXPECT_EQ(e.message(), "Charset no-such-charset is not supported");
    EXPECT_EQ(e.location().get(), &parser::UnknownLocation::instance());
    EXPECT_EQ(e.getKind(), "UnsupportedCharsetException");
  }
  // Setting the option again replaces the unknown name, and the charset is then resolved from the
  // new one. Nothing of the failed attempt may stick to the settings.
  writer->setOption(here, "encoding", std::string("ISO-8859-1"), *context.context);
  EXPECT_EQ(&settings.charset(*context.context), &platform::Charset::iso88591());

  // A format without a default charset: no default encoding, the execution's fallback.
  const TestFormat xmlLike("xml", {mime("application/xml")});
  auto xml = xmlLike.createWriterSettings();
  auto& xmlSettings = dynamic_cast<testformats::TestWriterSettings&>(*xml);
  EXPECT_EQ(xmlSettings.encoding(), std::nullopt);
  EXPECT_EQ(&xmlSettings.charset(*context.context), &platform::Charset::utf8());

  // A security option under an execution that grants every privilege, and under one that
  // grants none.
  auto reader = json.reader(SourceProvider::apply(std::u16string(u"{}")), *context.context);
  reader->setOption(here, "maxEntityCount", std::int32_t{20}, *context.context);
  EXPECT_EQ(dynamic_cast<testformats::TestReaderSettings&>(reader->settings()).maxEntityCount(), 20);
  auto provider = makeRef<model::UserDefinedServicesProvider>(model::UserDefinedServicesProvider::Services{
      model::UserDefinedServicesProvider::entry<model::SecurityManagerService>(
          makeRef<model::DefaultSecurityManagerService>(std::vector<model::CorvRuntimePrivilege>{}))});
  auto untrusted = model::EvaluationContext::create(model::ServiceManager::apply(provider));
  try {
    reader->setOption(here, "maxEntityCount", std::int32_t{50}, *untrusted);
    FAIL();
  } catch (const model::SecurityPropertyPrivilegeViolation& e) {
    EXPECT_EQ(e.message(),
              "The given reader property `maxEntityCount` requires: `Root` privilege that was not being granted for this execution.");
  }
  // The refused 50 leaves the 20 that was set under the first context. The check depends on the
  // context passed to setOption, not on the one the reader was made with: the same reader is used
  // for both.
  EXPECT_EQ(dynamic_cast<testformats::TestReaderSettings&>(reader->settings()).maxEntityCount(), 20);
  reader->setOption(here, "streaming", true, *untrusted);  // an ordinary option needs no privilege
  // This context was created directly and not through a TestContext, so the test closes it itself.
  untrusted->close();
}

// A loader over formats of its own, to which formats can be added after its first use.
class ListedFormats final : public DataFormatExtensionsLoaderService {
 public:
  // Holds plain pointers and does not own the formats, so they have to outlive the service. The
  // tests declare the formats first for that reason, which means they are destroyed last.
  explicit ListedFormats(std::vector<const DataFormat*> formats) : formats_(std::move(formats)) {}
  // Counts the calls, which lets the tests tell a cached answer from a fresh load, and returns a
  // copy of the list made under the lock. A later add therefore cannot change a list that was
  // already returned.
  Formats loadModules(model::EvaluationContext&) override {
    ++loads;
    std::lock_guard guard(lock_);
    return formats_;
  }
  // Appends a format and then announces the change. The inner block releases the lock before
  // formatsChanged runs; std::mutex is not recursive, so reaching loadModules from there with the
  // lock held would block the thread for good.
  void add(const DataFormat* format) {
    {
      std::lock_guard guard(lock_);
      formats_.push_back(format);
    }
    // Has to follow the append. If the notice came first, a lookup on another thread could load
    // the old list in between and keep it with no further notice to replace it.
    formatsChanged();
  }
  // Atomic because loadModules raises it before taking the lock, and lookups may come from several
  // threads.
  std::atomic<int> loads{0};

 private:
  std::mutex lock_;
  std::vector<const DataFormat*> formats_;
};

TEST(DataFormatRegistryTest, LookupsInPrecedenceOrder) {
  corvane::testing::TestContext context;
  model::EvaluationContext& ctx = *context.context;
  const TestFormat json = jsonLike();
  const TestFormat multipart("multipart", {parser::MimeType("multipart", "*")});
  const TestFormat properties("properties", {parser::MimeType("*", "properties")}, {".properties"});
  const TestFormat moduleJson("modjson", {mime("application/json"), mime("application/x-mine")}, {".json", ".mine"});

  // The order inside each list and the order of the two services in the composite together give
  // the precedence. `modjson` shares a media type and an extension with `json` on purpose, and has
  // one of each to itself.
  auto builtIn = makeRef<ListedFormats>(std::vector<const DataFormat*>{&json, &multipart, &properties});
  auto moduleDefined = makeRef<ListedFormats>(std::vector<const DataFormat*>{&moduleJson});
  auto composite = makeRef<CompositeDataFormatExtensionsLoaderService>(
      std::vector<Ref<DataFormatExtensionsLoaderService>>{builtIn, moduleDefined});

  EXPECT_EQ(composite->byContentType("application/json", ctx), &json);
  // Both `json` and `multipart` accept `multipart/json`, and `json` wins because it is listed
  // first. For `multipart/properties` the same rule gives `multipart`, which stands before
  // `properties`.
  EXPECT_EQ(composite->byContentType("multipart/json", ctx), &json);
  EXPECT_EQ(composite->byContentType("multipart/properties", ctx), &multipart);
  EXPECT_EQ(composite->byContentType("application/x-mine", ctx), &moduleJson);
  EXPECT_EQ(composite->byContentType("application/none", ctx), nullptr);
  // Names and extensions are compared without regard to case, but an extension needs its leading
  // dot: `.JSON` is found and `json` is not.
  EXPECT_EQ(composite->byName("Json", ctx), &json);
  EXPECT_EQ(composite->byName("MODJSON", ctx), &moduleJson);
  EXPECT_EQ(composite->byExtension(".JSON", ctx), &json);
  EXPECT_EQ(composite->byExtension(".mine", ctx), &moduleJson);
  EXPECT_EQ(composite->byExtension("json", ctx), nullptr);
  EXPECT_EQ(composite->getModules(ctx).size(), 4u);
  // The lookups so far, by type, name and extension, together with getModules, have cost the
  // member a single load.
  EXPECT_EQ(builtIn->loads, 1);

  // The formats found are cached by the exact text; a miss and an unparsable text are not.
  const std::size_t cached = builtIn->cachedMimeTypes();
  // The same format as for `application/json`, but a different text, so it takes an entry of its
  // own and the count rises by one. The miss and the parse failure that follow must leave the
  // count there.
  builtIn->byContentType("application/json; charset=UTF-8", ctx);
  EXPECT_EQ(builtIn->cachedMimeTypes(), cached + 1);
  EXPECT_EQ(builtIn->byContentType("application/none", ctx), nullptr);
  EXPECT_THROW(builtIn->byContentType("nonsense", ctx), parser::InvalidMimeTypeExpression);
  EXPECT_EQ(builtIn->cachedMimeTypes(), cached + 1);
  EXPECT_EQ(builtIn->loads, 1);
}

TEST(DataFormatRegistryTest, FormatsAddedAfterTheFirstLookupAreFound) {
  corvane::testing::TestContext context;
  model::EvaluationContext& ctx = *context.context;
  const TestFormat json = jsonLike();
  const TestFormat yaml("yaml", {mime("application/yaml")}, {".yaml"});
  const TestFormat lateJson("latejson", {mime("application/json")});
  auto builtIn = makeRef<ListedFormats>(std::vector<const DataFormat*>{&json});
  auto moduleDefined = makeRef<ListedFormats>(std::vector<const DataFormat*>{});
  auto composite = makeRef<CompositeDataFormatExtensionsLoaderService>(
      std::vector<Ref<DataFormatExtensionsLoaderService>>{builtIn, moduleDefined});

  // Asks in vain first, so that a service which remembered a miss would fail the lookups after the
  // format is added. The casts give the two pointers one common type, which the braced list needs
  // to be deduced.
  for (DataFormatExtensionsLoaderService* service : {static_cast<DataFormatExtensionsLoaderService*>(moduleDefined.get()),
                                                     static_cast<DataFormatExtensionsLoaderService*>(composite.get())}) {
    EXPECT_EQ(service->byContentType("application/yaml", ctx), nullptr);
    EXPECT_EQ(service->byName("yaml", ctx), nullptr);
    EXPECT_EQ(service->byExtension(".yaml", ctx), nullptr);
  }
  EXPECT_EQ(composite->getModules(ctx).size(), 1u);
  moduleDefined->add(&yaml);
  // The member and the composite over it both see the new format, by every lookup.
  for (DataFormatExtensionsLoaderService* service : {static_cast<DataFormatExtensionsLoaderService*>(moduleDefined.get()),
                                                     static_cast<DataFormatExtensionsLoaderService*>(composite.get())}) {
    EXPECT_EQ(service->byContentType("application/yaml", ctx), &yaml);
    EXPECT_EQ(service->byName("YAML", ctx), &yaml);
    EXPECT_EQ(service->byExtension(".yaml", ctx), &yaml);
  }
  EXPECT_EQ(composite->getModules(ctx).size(), 2u);
  // A list already handed out stays as it was; a later format does not displace an earlier one.
  const auto& before = composite->getModules(ctx);
  // `before` is a reference and not a copy, so the earlier list must stay alive after the change
  // as well as keep its two entries.
  moduleDefined->add(&lateJson);
  EXPECT_EQ(before.size(), 2u);
  EXPECT_EQ(composite->getModules(ctx).size(), 3u);
  // `latejson` accepts this type too, but it was added later and belongs to the second member, so
  // `json` still answers. By its own name the new format is found.
  EXPECT_EQ(composite->byContentType("application/json", ctx), &json);
  EXPECT_EQ(composite->byName("latejson", ctx), &lateJson);
  // Without a change nothing is loaded again.
  const int loads = moduleDefined->loads;
  composite->byExtension(".yaml", ctx);
  moduleDefined->byContentType("application/yaml", ctx);
  EXPECT_EQ(moduleDefined->loads, loads);
}

TEST(DataFormatRegistryTest, ConcurrentLookupsWhileFormatsAreAdded) {
  corvane::testing::TestContext context;
  const TestFormat json = jsonLike();
  // Owns the formats whose addresses are handed to the service; declared before it, so that it is
  // destroyed after it.
  std::vector<std::unique_ptr<TestFormat>> added;
  for (int i = 0; i < 32; ++i) {
    added.push_back(std::make_unique<TestFormat>("f" + std::to_string(i),
                                                 std::vector<parser::MimeType>{mime("application/f" + std::to_string(i))}));
  }
  auto formats = makeRef<ListedFormats>(std::vector<const DataFormat*>{&json});
  std::atomic<bool> adding{true};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  // Four readers, where reader t asks for format `f` followed by t, so they watch the first four
  // of the 32 formats being added.
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      // Each thread works with a context of its own; only the service and the atomics are shared
      // and changed while the threads run.
      corvane::testing::TestContext local;
      model::EvaluationContext& ctx = *local.context;
      while (adding.load()) {
        if (formats->byContentType("application/json", ctx) != &json) ++wrong;
        const int i = t % 32;
        const DataFormat* found = formats->byContentType("application/f" + std::to_string(i), ctx);
        // A null result is right as long as the format has not been added yet. What counts as
        // wrong is a different format under this media type.
        if (found && found != added[i].get()) ++wrong;
        if (formats->getModules(ctx).front() != &json) ++wrong;
      }
    });
  }
  for (const auto& format : added) formats->add(format.get());
  // Every reader finds its format once it is there.
  for (int t = 0; t < 4; ++t) EXPECT_EQ(formats->byContentType("application/f" + std::to_string(t), *context.context), added[t].get());
  // Cleared after the last add, so the readers stay active while the list grows. They capture
  // locals by reference and have to be joined before the test returns.
  adding = false;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0);
  // The 32 added formats and the `json` the service began with make 33; a smaller number would
  // mean that a notice was lost.
  EXPECT_EQ(formats->getModules(*context.context).size(), 33u);
}

TEST(DataFormatRegistryTest, ManagerUsesTheRegisteredServiceAndNamesWhatIsSupported) {
  const TestFormat json = jsonLike();
  const TestFormat csv("csv", {mime("text/csv")}, {".csv"});
  auto formats = makeRef<ListedFormats>(std::vector<const DataFormat*>{&json, &csv});
  auto provider = makeRef<model::UserDefinedServicesProvider>(model::UserDefinedServicesProvider::Services{
      model::UserDefinedServicesProvider::entry<DataFormatExtensionsLoaderService>(formats)});
  auto ctx = model::EvaluationContext::create(model::ServiceManager::apply(provider));

  EXPECT_EQ(DataFormatManager::byContentType(mime("text/csv; charset=UTF-8"), *ctx), &csv);
  // One entry point takes either form of text: `application/json` is resolved as a media type, and
  // `CSV` as a name without regard to case.
  EXPECT_EQ(&DataFormatManager::byContentTypeOrNameValue(*model::StringValue::fromUtf8("application/json"), *ctx), &json);
  EXPECT_EQ(&DataFormatManager::byContentTypeOrNameValue(*model::StringValue::fromUtf8("CSV"), *ctx), &csv);
  try {
    DataFormatManager::byContentTypeValue(*model::StringValue::fromUtf8("nonsense"), *ctx);
    FAIL();
  } catch (const core::UnknownContentTypeException& e) {
    // The list names `application/csv` although the format accepts `text/csv`, so it is not built
    // from the accepted patterns. The order is that of the loader.
    EXPECT_EQ(e.message(), "Unknown content type `nonsense`. Supported content types are: `application/json`, `application/csv`");
  }
  try {
    DataFormatManager::byNameValue(*model::StringValue::fromUtf8("yaml"), *ctx);
    FAIL();
  } catch (const core::UnknownDataFormatException& e) {
    // Here `csv` comes before `json`, the reverse of the loader's order, while the content types
    // above keep that order. Code that compares these texts cannot assume one order for both.
    EXPECT_EQ(e.message(), "Unknown data format `yaml`. Supported data formats are: `csv`, `json`");
  }
  // Without a registered service the built-in loader answers.
  corvane::testing::TestContext plain;
  EXPECT_EQ(&DataFormatManager::service(*plain.context), DefaultDataFormatExtensionsLoaderService::instance().get());
  ctx->close();
}

// The service list of DataFormat names the built-in formats in precedence order; the built-in loader
// keeps one object of each for the process and finds them by media type, name and extension.
TEST(DataFormatRegistryTest, TheBuiltInFormatsInPrecedenceOrder) {
  EXPECT_EQ(core::CorvRuntime::serviceProvider().implementationNames<DataFormat>(),
            (std::vector<std::string>{"CorvDataFormat", "JsonDataFormat", "XmlDataFormat", "CSVDataFormat",
                                      "OctetStreamDataFormat", "TextPlainDataFormat", "UrlEncodedDataFormat",
                                      "MultiPartDataFormat", "PropertiesDataFormat"}));
  corvane::testing::TestContext context;
  DataFormatExtensionsLoaderService& service = *DefaultDataFormatExtensionsLoaderService::instance();
  const DataFormatExtensionsLoaderService::Formats& formats = service.getModules(*context.context);
  std::vector<std::string> names;
  for (const DataFormat* format : formats) names.push_back(format->name());
  EXPECT_EQ(names, (std::vector<std::string>{"cv", "json", "xml", "csv", "binary", "text", "urlencoded", "multipart",
                                             "properties"}));
  // Without a change the same list object is returned, so a reference such as `formats` stays good
  // for the indexes used below: 1 is `json`, 4 `binary`, 7 `multipart` and 8 `properties`.
  EXPECT_EQ(&service.getModules(*context.context), &formats);
  EXPECT_EQ(service.byName("Json", *context.context), formats[1]);
  EXPECT_EQ(service.byExtension(".JSON", *context.context), formats[1]);
  EXPECT_EQ(service.byExtension("json", *context.context), nullptr);
  EXPECT_EQ(service.byContentType("multipart/json", *context.context), formats[1]);
  // `multipart` at index 7 stands before `properties` at 8 and takes this type; `text/properties`
  // below gets past it and reaches `properties`.
  EXPECT_EQ(service.byContentType("multipart/properties", *context.context), formats[7]);
  EXPECT_EQ(service.byContentType("text/properties", *context.context), formats[8]);
  EXPECT_EQ(service.byContentType("application/x-binary", *context.context), formats[4]);
  EXPECT_EQ(service.byContentType("application/none", *context.context), nullptr);
  // Charsets by identity; bytes or text; the default media type apart from the patterns.
  EXPECT_EQ(formats[1]->defaultCharset(), &platform::Charset::utf8());
  EXPECT_EQ(formats[0]->defaultCharset(), &platform::Charset::utf8());
  EXPECT_EQ(formats[2]->defaultCharset(), nullptr);
  EXPECT_TRUE(formats[7]->binaryFormat());
  EXPECT_EQ(formats[7]->defaultMimeType(), parser::MimeType::MULTIPART_FORM_DATA());

  // The objects the readers and writers name, one per row of the list, answer as the loader's do.
  const std::vector<const DataFormat*> named = {
#define CORVANE_DATA_FORMAT(NAMESPACE, DESCRIPTOR, SERVICE) &builtInFormat<::corvane::NAMESPACE::DESCRIPTOR>(),
#include "module/DataFormats.def"
#undef CORVANE_DATA_FORMAT
  };
  // The include above expands each row of the list into one address, so index i means the same row
  // in both vectors. ASSERT stops the test on different sizes, since the loop indexes both by one
  // counter.
  ASSERT_EQ(named.size(), formats.size());
  for (std::size_t i = 0; i < named.size(); ++i) {
    SCOPED_TRACE(formats[i]->name());
    // The two sets are separate objects with equal content. A built-in format therefore cannot be
    // recognised by comparing its address with one obtained from the loader.
    EXPECT_NE(named[i], formats[i]);
    EXPECT_EQ(named[i]->name(), formats[i]->name());
    EXPECT_EQ(named[i]->defaultMimeType(), formats[i]->defaultMimeType());
    EXPECT_EQ(named[i]->acceptedMimeTypes(), formats[i]->acceptedMimeTypes());
    EXPECT_EQ(named[i]->fileExtensions(), formats[i]->fileExtensions());
    EXPECT_EQ(named[i]->binaryFormat(), formats[i]->binaryFormat());
    EXPECT_EQ(named[i]->defaultCharset(), formats[i]->defaultCharset());
    EXPECT_EQ(named[i]->readerSettingsDefinition()->optionNames(), formats[i]->readerSettingsDefinition()->optionNames());
    EXPECT_EQ(named[i]->writerSettingsDefinition()->optionNames(), formats[i]->writerSettingsDefinition()->optionNames());
  }
  EXPECT_EQ(&builtInFormat<kJsonDataFormat>(), named[1]);
}

// What the descriptor's factories and settings are given: the format made from it.
const DataFormat* readerFormat = nullptr;

// Notes the address of the format it is called with, which is how the test learns what a
// descriptor's factory receives. The pointer is only compared later, not followed. The settings
// come from that same format, so reader and settings belong together.
Ref<Reader> recordingReader(const DataFormat& format, Ref<SourceProvider> source, model::EvaluationContext&) {
  readerFormat = &format;
  return makeRef<testformats::TestReader>(format, std::move(source), format.createReaderSettings(),
                                          testformats::ReadAction{});
}

// A descriptor's texts are copied and parsed once, at construction: the format answers them after the
// descriptor and its texts are gone, and hands itself to the factories (the writer's encoding default is
// the name of the charset it resolved). A descriptor without a media type, with a charset that does
// not resolve or with a media type that does not parse describes no format.
TEST(DescribedDataFormatTest, AFormatMadeFromItsDescriptor) {
  // Builds the descriptor over strings and views that are local to this lambda and gone when it
  // returns. A format that kept a view of them would answer from freed memory in the checks that
  // follow. With no accepted type the default is a fixed, valid text, so the failure can come only
  // from the empty list, and front is not called on an empty vector.
  auto make = [](std::vector<std::string> accepted, std::string charset) {
    const std::vector<std::string> extensions{".thing", ".THG"};
    const std::vector<std::string_view> acceptedViews(accepted.begin(), accepted.end());
    const std::vector<std::string_view> extensionViews(extensions.begin(), extensions.end());
    const std::string name = "thing";
    return std::make_unique<DescribedDataFormat>(DataFormatDescriptor{
        .name = name,
        .defaultMimeType = accepted.empty() ? std::string_view("application/thing") : acceptedViews.front(),
        .acceptedMimeTypes = acceptedViews,
        .fileExtensions = extensionViews,
        .binaryFormat = true,
        .defaultCharset = charset,
        .reader = recordingReader,
        .readerSettings = settingsOf<testformats::TestReaderSettings>,
        .writerSettings = settingsOf<testformats::TestWriterSettings>,
    });
  };
  // The type is written in mixed case with a space before the parameter, to show the parsed form:
  // `application/x-thing;q=1`. The charset is given by an alias, and the encoding default further
  // down must be its proper name, `ISO-8859-1`.
  const std::unique_ptr<DescribedDataFormat> format = make({"Application/X-Thing ; q=1", "*/*+thing"}, "latin1");
  EXPECT_EQ(format->name(), "thing");
  EXPECT_EQ(format->defaultMimeType().toString(), "application/x-thing;q=1");
  ASSERT_EQ(format->acceptedMimeTypes().size(), 2u);
  EXPECT_EQ(format->acceptedMimeTypes()[1].toString(), "*/*+thing");
  EXPECT_TRUE(format->acceptsMimeType(mime("text/vnd.a+thing")));
  // The declared pattern carries `q=1` and the type asked for does not, yet they match.
  // `application/thing` below matches neither pattern, because the second one needs a suffix.
  EXPECT_TRUE(format->acceptsMimeType(mime("application/x-thing")));
  EXPECT_FALSE(format->acceptsMimeType(mime("application/thing")));
  EXPECT_EQ(format->fileExtensions(), (std::vector<std::string>{".thing", ".THG"}));
  EXPECT_TRUE(format->binaryFormat());
  EXPECT_EQ(format->defaultCharset(), platform::Charset::forName("ISO-8859-1"));
  EXPECT_EQ(format->readerSettingsDefinition()->optionNames(), (std::vector<std::string>{"streaming", "maxEntityCount"}));
  EXPECT_EQ(std::get<std::optional<std::string>>(format->writerOptions().find("encoding")->defaultValue()),
            std::optional<std::string>("ISO-8859-1"));
  corvane::testing::TestContext context;
  Ref<Reader> reader = format->reader(SourceProvider::apply(std::u16string(u"x")), *context.context);
  EXPECT_EQ(readerFormat, format.get());
  EXPECT_EQ(&reader->dataFormat(), format.get());

  try {
    make({}, "");
    // ADD_FAILURE records the failure and goes on, where FAIL would return from the test and skip
    // the cases below.
    ADD_FAILURE() << "made without a media type";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "The data format `thing` declares no accepted media type");
  }
  try {
    make({"application/thing"}, "no-such-charset");
    ADD_FAILURE() << "made with an unknown charset";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unsupported charset `no-such-charset` of the data format `thing`");
  }
  EXPECT_THROW(make({"thing"}, ""), parser::InvalidMimeTypeExpression);
  EXPECT_EQ(make({"application/thing"}, "")->defaultCharset(), nullptr);
}

}  // namespace
}  // namespace corvane::module

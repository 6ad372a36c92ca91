// The XML descriptor and the reader options: names, media types, defaults, conversions.
#include "module/core/xml/XmlTestSupport.h"

#include "module/core/xml/reader/XmlReaderSettings.h"

namespace corvane::module::xmltest {
namespace {

TEST(XmlDataFormatTest, IsFoundByItsMediaTypesAndExtension) {
  const DataFormat& format = builtInFormat<kXmlDataFormat>();
  EXPECT_EQ(format.name(), "xml");
  EXPECT_EQ(format.defaultMimeType().toStringWithoutParameters(), "application/xml");
  EXPECT_EQ(format.fileExtensions(), std::vector<std::string>{".xml"});
  // A null charset means that the format names no default of its own.
  EXPECT_EQ(format.defaultCharset(), nullptr);
  EXPECT_FALSE(format.binaryFormat());
  for (const char* type : {"application/xml", "text/xml", "application/soap+xml", "image/svg+xml"}) {
    EXPECT_TRUE(format.acceptsMimeType(parser::MimeType::fromSimpleString(type))) << type;
  }
  for (const char* type : {"application/json", "text/plain"}) {
    EXPECT_FALSE(format.acceptsMimeType(parser::MimeType::fromSimpleString(type))) << type;
  }
}

TEST(XmlDataFormatTest, ReaderOptionsAndTheirDefaults) {
  const DataFormat& format = builtInFormat<kXmlDataFormat>();
  EXPECT_EQ(format.readerOptions().names(),
            (std::vector<std::string>{"maxAttributeSize", "nullValueOn", "streaming", "indexedReader", "maxEntityCount",
                                      "optimizeFor", "collectionPath", "externalEntities", "supportDtd"}));
  // The option declarations are one shared object, while settings are made anew by each call, so
  // an option set on one reader cannot show up in another. The first settings object is still held
  // during the comparison, so its address cannot be reused by the second.
  EXPECT_EQ(&format.readerOptions(), &format.readerOptions());
  auto settings = staticRefCast<XmlReaderSettings>(format.createReaderSettings());
  EXPECT_NE(settings.get(), format.createReaderSettings().get());
  EXPECT_EQ(settings->optimizeFor(), "speed");
  EXPECT_FALSE(settings->hasCollectionPath());
  EXPECT_EQ(settings->nullValueOn(), "blank");
  EXPECT_EQ(settings->maxEntityCount(), 1);
  // -1 stands for a size that was not set; attributeSizeLimit then answers the effective limit,
  // 524288.
  EXPECT_EQ(settings->maxAttributeSize(), -1);
  EXPECT_EQ(settings->attributeSizeLimit(), 524288);
  EXPECT_FALSE(settings->externalEntities());
  EXPECT_FALSE(settings->supportDtd());
  EXPECT_TRUE(settings->indexedReader());
  EXPECT_FALSE(settings->streaming());
  for (const char* name : {"maxEntityCount", "externalEntities", "supportDtd"}) {
    EXPECT_TRUE(format.readerOptions().find(name)->isSecurityKind()) << name;
  }
}

TEST(XmlDataFormatTest, ReaderOptionValuesConvertAsDeclared) {
  XmlReading reading;
  Ref<Reader> reader = builtInFormat<kXmlDataFormat>().reader(reading.source("<a/>", Source::Bytes, platform::Charset::utf8()),
                                                        reading.ctx());
  // A view of the reader's own settings, so each later set call is visible through it. The steps
  // below share this one object, and a value stays until the same option is set again.
  auto& settings = static_cast<XmlReaderSettings&>(reader->settings());
  auto set = [&](const char* name, OptionValue value) {
    reader->setOption(parser::UnknownLocation::ref(), name, value, reading.ctx());
  };
  set("collectionPath", std::string("   "));
  // A path of blanks alone counts as no path.
  EXPECT_FALSE(settings.hasCollectionPath());
  set("collectionPath", std::string("a.b"));
  EXPECT_TRUE(settings.hasCollectionPath());
  set("nullValueOn", std::string("null"));
  EXPECT_EQ(settings.nullRule(), XmlNullRule::None);
  set("nullValueOn", std::string("BLANK"));
  // Words are matched by case: "BLANK" is not taken as "blank", raises no error and gives the rule
  // None.
  EXPECT_EQ(settings.nullRule(), XmlNullRule::None);
  set("nullValueOn", std::string("empty"));
  EXPECT_EQ(settings.nullRule(), XmlNullRule::Empty);
  set("optimizeFor", std::string("MEMORY"));
  EXPECT_FALSE(settings.optimizeForMemory());
  set("optimizeFor", std::string("memory"));
  EXPECT_TRUE(settings.optimizeForMemory());
  set("indexedReader", std::string("TRUE"));
  // Booleans differ from the words above: "TRUE" is accepted in capitals, and a word that is no
  // boolean, such as "yes", turns the option off without an error, although its default is on.
  EXPECT_TRUE(settings.indexedReader());
  set("indexedReader", std::string("yes"));
  EXPECT_FALSE(settings.indexedReader());
  // A number that does not parse does fail, unlike an unknown word or boolean.
  EXPECT_NE(failureOf([&] { set("maxAttributeSize", std::string("ten")); }), "");
  // Option names are matched by case too, and the message lists the valid ones in the order they
  // are declared.
  EXPECT_EQ(failureOf([&] { set("collectionpath", std::string("x")); }),
            "Option `collectionpath` is not valid. Valid options are: `maxAttributeSize`, `nullValueOn`, `streaming`, "
            "`indexedReader`, `maxEntityCount`, `optimizeFor`, `collectionPath`, `externalEntities`, `supportDtd`");
}

}  // namespace
}  // namespace corvane::module::xmltest

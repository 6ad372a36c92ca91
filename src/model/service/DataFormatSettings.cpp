/*
 * Builds the engine-wide switches of the data formats from the context or settings view given to
 * each constructor. Most are compatibility flags, made from a name, two booleans, three versions
 * and a description; the others are a plain runtime setting and a behaviour tied to the language
 * level.
 */
#include "model/service/DataFormatSettings.h"

namespace corvane::model {
namespace {

using V = utils::CorvaneVersion;

}  // namespace

// The quoted text, not the member, is the name handed on for the setting: the member can be
// renamed freely, the text cannot.
CSVReaderSettings::CSVReaderSettings(const FlagContext& c)
    : retainStringValueInMemory_(compatibilityFlag(c, "indexed.retainStringValueInMemory",
                                                   {false, true, V(2, 6), V(2, 10), V(2, 14)},
                                                   "The indexed CSV reader keeps the string values it has read.")) {}

CSVWriterSettings::CSVWriterSettings(const FlagContext& c)
    : alwaysEscapeQuotes_(compatibilityFlag(c, "alwaysEscapeQuotesInCSV", {true, false, V(2, 4), V(2, 5), V(2, 6)},
                                            "The CSV writer always escapes quotes.")) {}

JsonWriterSettings::JsonWriterSettings(const Ref<RuntimeSettings>& view)
    : decodeBinaries_(false, "decode_binaries_with_writer_encoding", "Binaries are written with the writer's encoding.",
                      view) {}

// Goes through cachedValue with a slot and a lock of this object, because executions on several
// threads may ask at once.
bool JsonWriterSettings::decodeBinariesWithWriterEncoding() const {
  return cachedValue(decodeBinariesValue_, lock_, decodeBinaries_);
}

// parseDtd_ is given the language level service and a version but no setting name, unlike the
// three flags before it.
XmlReaderSettings::XmlReaderSettings(const FlagContext& c)
    : honourMixedContentStructure_(compatibilityFlag(c, "honourMixedContentStructure",
                                                     {true, false, V(2, 4), V(2, 5), V(2, 6)},
                                                     "Mixed content keeps the structure of its text and elements.")),
      honourXmlDeclarationEncoding_(compatibilityFlag(c, "honourXmlDeclarationEncoding",
                                                      {true, false, V(2, 4), V(2, 6), V(2, 16)},
                                                      "The encoding of the XML declaration is used.")),
      allowIndexedLatin1_(compatibilityFlag(c, "allowIndexedLatin1", {false, true, V(2, 6), V(2, 10), V(2, 16)},
                                            "The indexed XML reader may read ISO-8859-1 input.")),
      parseDtd_(c.languageLevelService, V(2, 5), true) {}

XmlWriterSettings::XmlWriterSettings(const FlagContext& c)
    : declareXmlNamespace_(compatibilityFlag(c, "declareXmlNamespace", {false, true, V(2, 4), V(2, 6), V(2, 7)},
                                             "The XML writer declares the xml namespace.")) {}

}  // namespace corvane::model

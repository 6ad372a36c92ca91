// libxml2, opened on the first parse that needs it rather than linked: most runs read no XML this
// way, and the dynamic loader would otherwise relocate it (and its compression libraries) for every
// process. Each function the engine calls, or hands to libxml2 as a callback, is defined here under
// its own name and forwards to the library's, resolved once.

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <stdexcept>
#include <string>

#include "platform/library/OpenedLibrary.h"

namespace {

#define CORVANE_LIBXML_FUNCTIONS(X)                                                              \
  X(xmlInitParser) X(xmlGetExternalEntityLoader) X(xmlSetExternalEntityLoader) X(xmlStopParser)  \
  X(xmlSAX2InternalSubset) X(xmlFreeDoc) X(xmlFreeParserCtxt) X(xmlSAX2GetEntity) X(xmlParseChunk) \
  X(xmlCreatePushParserCtxt) X(xmlCtxtUseOptions) X(xmlSAXVersion)

struct LibxmlLibrary {
#define CORVANE_LIBXML_POINTER(name) decltype(&::name) name = nullptr;
  CORVANE_LIBXML_FUNCTIONS(CORVANE_LIBXML_POINTER)
#undef CORVANE_LIBXML_POINTER
  std::string failure;
};

const LibxmlLibrary& libxml() {
  static const LibxmlLibrary* const loaded = [] {
    auto* made = new LibxmlLibrary;
    corvane::platform::OpenedLibrary library(CORVANE_LIBXML2_SONAME, CORVANE_LIBXML2_PACKAGE);
#define CORVANE_LIBXML_RESOLVE(name) made->name = library.resolve<decltype(&::name)>(#name);
    CORVANE_LIBXML_FUNCTIONS(CORVANE_LIBXML_RESOLVE)
#undef CORVANE_LIBXML_RESOLVE
    made->failure = library.failure();
    return made;
  }();
  if (!loaded->failure.empty())
    throw corvane::platform::LibraryUnavailable("The XML library could not be loaded: " + loaded->failure);
  return *loaded;
}

#undef CORVANE_LIBXML_FUNCTIONS

}  // namespace

// Hidden in every tree, also where the engine is a shared library with its symbols visible: the
// libraries opened later must bind their own calls to each other, never to these.
#define CORVANE_HIDDEN __attribute__((visibility("hidden")))

extern "C" {

CORVANE_HIDDEN void xmlInitParser(void) { libxml().xmlInitParser(); }
CORVANE_HIDDEN xmlExternalEntityLoader xmlGetExternalEntityLoader(void) { return libxml().xmlGetExternalEntityLoader(); }
CORVANE_HIDDEN void xmlSetExternalEntityLoader(xmlExternalEntityLoader loader) { libxml().xmlSetExternalEntityLoader(loader); }
CORVANE_HIDDEN void xmlStopParser(xmlParserCtxtPtr context) { libxml().xmlStopParser(context); }
CORVANE_HIDDEN void xmlSAX2InternalSubset(void* context, const xmlChar* name, const xmlChar* externalId, const xmlChar* systemId) {
  libxml().xmlSAX2InternalSubset(context, name, externalId, systemId);
}
CORVANE_HIDDEN void xmlFreeDoc(xmlDocPtr document) { libxml().xmlFreeDoc(document); }
CORVANE_HIDDEN void xmlFreeParserCtxt(xmlParserCtxtPtr context) { libxml().xmlFreeParserCtxt(context); }
CORVANE_HIDDEN xmlEntityPtr xmlSAX2GetEntity(void* context, const xmlChar* name) { return libxml().xmlSAX2GetEntity(context, name); }
CORVANE_HIDDEN int xmlParseChunk(xmlParserCtxtPtr context, const char* chunk, int size, int terminate) {
  return libxml().xmlParseChunk(context, chunk, size, terminate);
}
CORVANE_HIDDEN xmlParserCtxtPtr xmlCreatePushParserCtxt(xmlSAXHandlerPtr sax, void* userData, const char* chunk, int size,
                                         const char* filename) {
  return libxml().xmlCreatePushParserCtxt(sax, userData, chunk, size, filename);
}
CORVANE_HIDDEN int xmlCtxtUseOptions(xmlParserCtxtPtr context, int options) { return libxml().xmlCtxtUseOptions(context, options); }
CORVANE_HIDDEN int xmlSAXVersion(xmlSAXHandler* handler, int version) { return libxml().xmlSAXVersion(handler, version); }

}  // extern "C"

#undef CORVANE_HIDDEN

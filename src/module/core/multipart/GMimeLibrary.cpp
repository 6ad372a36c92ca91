// GMime and the GLib parts it stands on, opened on the first multipart read or write rather than
// linked: most runs take none, and the dynamic loader would otherwise relocate GMime, GObject,
// GLib, GIO and their own dependencies for every process (about a sixth of an empty run's
// start-up). Each function the engine calls (directly or through GLib's type macros) is defined
// here under its own name and forwards to the library's, resolved once.

#include <gmime/gmime.h>

#include <cstdarg>
#include <stdexcept>
#include <string>

#include "platform/library/OpenedLibrary.h"

namespace {

// The one list from which both the table's members and their look-ups are expanded, so a name
// added here gets a typed pointer and is resolved; it also needs a forwarder below before calls to
// it reach the library. A forwarder for an unlisted name does not compile, as the table has no
// such member. g_object_new is not listed: its variable arguments cannot be passed on as they are,
// so its forwarder uses g_object_new_valist and g_object_new_with_properties.
#define CORVANE_GMIME_FUNCTIONS(X)                                                               \
  X(g_mime_init) X(g_mime_parser_new_with_stream) X(g_mime_parser_set_persist_stream)            \
  X(g_mime_parser_construct_part) X(g_mime_multipart_get_type) X(g_mime_multipart_get_count)     \
  X(g_mime_multipart_get_part) X(g_mime_object_get_header_list) X(g_mime_header_list_get_header_at) \
  X(g_mime_header_get_offset) X(g_mime_header_list_get_count) X(g_mime_part_get_type)            \
  X(g_mime_part_get_content) X(g_mime_data_wrapper_get_stream) X(g_mime_stream_get_type)         \
  X(g_mime_stream_close) X(g_mime_stream_construct) X(g_mime_stream_read) X(g_mime_stream_substream) \
  X(g_mime_stream_filter_new) X(g_mime_filter_basic_new) X(g_mime_stream_filter_get_type)        \
  X(g_mime_stream_filter_add) X(g_mime_encoding_step) X(g_mime_encoding_outlen)                  \
  X(g_mime_encoding_flush) X(g_mime_encoding_init_encode) X(g_type_check_instance_is_a)          \
  X(g_type_check_instance_cast) X(g_type_register_static_simple) X(g_type_class_peek_parent)     \
  X(g_type_check_class_cast) X(g_type_class_adjust_private_offset) X(g_object_ref) X(g_object_unref) \
  X(g_object_new_valist) X(g_object_new_with_properties) X(g_intern_static_string)               \
  X(g_once_init_enter) X(g_once_init_leave) X(g_mime_multipart_get_boundary) X(g_mime_message_part_get_type) \
  X(g_mime_message_part_get_message) X(g_mime_message_get_mime_part)

// The pointers may be called only while `failure` is empty, which gmime() checks before it hands
// the table out.
struct GMimeLibrary {
// The type is taken from the header's declaration, so a forwarder that passes unsuitable arguments
// does not compile. The leading :: is needed because the member has the function's own name, and
// inside the struct the bare name would mean the member.
#define CORVANE_GMIME_POINTER(name) decltype(&::name) name = nullptr;
  CORVANE_GMIME_FUNCTIONS(CORVANE_GMIME_POINTER)
#undef CORVANE_GMIME_POINTER
  std::string failure;
};

// Fills the table on the first call, from whichever forwarder that comes; threads arriving
// meanwhile wait for the static's initialization to end. The table is never deleted, so a
// forwarder called from a destructor at process exit still finds it.
const GMimeLibrary& gmime() {
  static const GMimeLibrary* const loaded = [] {
    auto* made = new GMimeLibrary;
    // This object ends with the lambda, while the pointers taken from it are used for the rest of
    // the process: its destruction has to leave the library loaded.
    corvane::platform::OpenedLibrary library(CORVANE_GMIME_SONAME, CORVANE_GMIME_PACKAGE);
// The name serves twice, as the member and, through #name, as the symbol's text. A look-up by text
// cannot check a signature, so the pointer's type is right only if the opened library agrees with
// the header compiled against.
#define CORVANE_GMIME_RESOLVE(name) made->name = library.resolve<decltype(&::name)>(#name);
    CORVANE_GMIME_FUNCTIONS(CORVANE_GMIME_RESOLVE)
#undef CORVANE_GMIME_RESOLVE
    made->failure = library.failure();
    // A failure is returned inside the table rather than thrown here: an exception would leave the
    // static uninitialized and the next call would open the library again. This way the first
    // outcome is final.
    return made;
  }();
  // Checked on every call, not just the first, so after a failed load each forwarder throws before
  // it could call a null pointer.
  if (!loaded->failure.empty())
    throw corvane::platform::LibraryUnavailable("The MIME library could not be loaded: " + loaded->failure);
  return *loaded;
}

#undef CORVANE_GMIME_FUNCTIONS

}  // namespace

// Hidden in every tree, also where the engine is a shared library with its symbols visible: the
// libraries opened later must bind their own calls to each other, never to these.
#define CORVANE_HIDDEN __attribute__((visibility("hidden")))

// The names in parentheses: GLib defines some of them as macros too.
extern "C" {

// A function-like macro expands only when "(" directly follows its name; here ")" does. The body
// has to go through the table, since the bare name would call this forwarder again without end.
CORVANE_HIDDEN void(g_mime_init)(void) { (gmime().g_mime_init)(); }
CORVANE_HIDDEN GMimeParser*(g_mime_parser_new_with_stream)(GMimeStream* stream) { return (gmime().g_mime_parser_new_with_stream)(stream); }
CORVANE_HIDDEN void(g_mime_parser_set_persist_stream)(GMimeParser* parser, gboolean persist) {
  (gmime().g_mime_parser_set_persist_stream)(parser, persist);
}
// The caller owns the object returned and releases it with g_object_unref, unlike the parts,
// headers and contents got from it below, which are borrowed and live no longer than their owner.
CORVANE_HIDDEN GMimeObject*(g_mime_parser_construct_part)(GMimeParser* parser, GMimeParserOptions* options) {
  return (gmime().g_mime_parser_construct_part)(parser, options);
}
// A type is a run-time call, so a mere GMIME_IS_MULTIPART test can be what opens the library.
CORVANE_HIDDEN GType(g_mime_multipart_get_type)(void) { return (gmime().g_mime_multipart_get_type)(); }
CORVANE_HIDDEN int(g_mime_multipart_get_count)(GMimeMultipart* multipart) { return (gmime().g_mime_multipart_get_count)(multipart); }
CORVANE_HIDDEN GMimeObject*(g_mime_multipart_get_part)(GMimeMultipart* multipart, int index) {
  return (gmime().g_mime_multipart_get_part)(multipart, index);
}
CORVANE_HIDDEN const char*(g_mime_multipart_get_boundary)(GMimeMultipart* multipart) {
  return (gmime().g_mime_multipart_get_boundary)(multipart);
}
CORVANE_HIDDEN GType(g_mime_message_part_get_type)(void) { return (gmime().g_mime_message_part_get_type)(); }
CORVANE_HIDDEN GMimeMessage*(g_mime_message_part_get_message)(GMimeMessagePart* part) {
  return (gmime().g_mime_message_part_get_message)(part);
}
CORVANE_HIDDEN GMimeObject*(g_mime_message_get_mime_part)(GMimeMessage* message) {
  return (gmime().g_mime_message_get_mime_part)(message);
}
CORVANE_HIDDEN GMimeHeaderList*(g_mime_object_get_header_list)(GMimeObject* object) {
  return (gmime().g_mime_object_get_header_list)(object);
}
CORVANE_HIDDEN GMimeHeader*(g_mime_header_list_get_header_at)(GMimeHeaderList* headers, int index) {
  return (gmime().g_mime_header_list_get_header_at)(headers, index);
}
CORVANE_HIDDEN gint64(g_mime_header_get_offset)(GMimeHeader* header) { return (gmime().g_mime_header_get_offset)(header); }
CORVANE_HIDDEN int(g_mime_header_list_get_count)(GMimeHeaderList* headers) { return (gmime().g_mime_header_list_get_count)(headers); }
CORVANE_HIDDEN GType(g_mime_part_get_type)(void) { return (gmime().g_mime_part_get_type)(); }
CORVANE_HIDDEN GMimeDataWrapper*(g_mime_part_get_content)(GMimePart* part) { return (gmime().g_mime_part_get_content)(part); }
CORVANE_HIDDEN GMimeStream*(g_mime_data_wrapper_get_stream)(GMimeDataWrapper* wrapper) {
  return (gmime().g_mime_data_wrapper_get_stream)(wrapper);
}
CORVANE_HIDDEN GType(g_mime_stream_get_type)(void) { return (gmime().g_mime_stream_get_type)(); }
CORVANE_HIDDEN int(g_mime_stream_close)(GMimeStream* stream) { return (gmime().g_mime_stream_close)(stream); }
// For a stream class defined by the engine: it sets the bounds of an instance already made by
// g_object_new. An end of -1 means unbounded.
CORVANE_HIDDEN void(g_mime_stream_construct)(GMimeStream* stream, gint64 start, gint64 end) {
  (gmime().g_mime_stream_construct)(stream, start, end);
}
CORVANE_HIDDEN ssize_t(g_mime_stream_read)(GMimeStream* stream, char* buf, size_t len) {
  return (gmime().g_mime_stream_read)(stream, buf, len);
}
CORVANE_HIDDEN GMimeStream*(g_mime_stream_substream)(GMimeStream* stream, gint64 start, gint64 end) {
  return (gmime().g_mime_stream_substream)(stream, start, end);
}
CORVANE_HIDDEN GMimeStream*(g_mime_stream_filter_new)(GMimeStream* stream) { return (gmime().g_mime_stream_filter_new)(stream); }
CORVANE_HIDDEN GMimeFilter*(g_mime_filter_basic_new)(GMimeContentEncoding encoding, gboolean encode) {
  return (gmime().g_mime_filter_basic_new)(encoding, encode);
}
CORVANE_HIDDEN GType(g_mime_stream_filter_get_type)(void) { return (gmime().g_mime_stream_filter_get_type)(); }
// The stream takes its own reference to the filter, so the caller still has to release the one it
// holds.
CORVANE_HIDDEN int(g_mime_stream_filter_add)(GMimeStreamFilter* stream, GMimeFilter* filter) {
  return (gmime().g_mime_stream_filter_add)(stream, filter);
}
// Input may come in pieces, as the state carries the bytes that do not yet fill a group. In
// base64, 4 bytes give one group of 4 characters from the first 3, and the fourth byte waits for
// the next step or the flush. `outbuf` must have the room g_mime_encoding_outlen answers.
CORVANE_HIDDEN size_t(g_mime_encoding_step)(GMimeEncoding* state, const char* inbuf, size_t inlen, char* outbuf) {
  return (gmime().g_mime_encoding_step)(state, inbuf, inlen, outbuf);
}
CORVANE_HIDDEN size_t(g_mime_encoding_outlen)(GMimeEncoding* state, size_t inlen) { return (gmime().g_mime_encoding_outlen)(state, inlen); }
// Ends the encoding: it takes the last input, if there is some, and writes what the state still
// holds, with padding. Without it the waiting byte of the example above would be lost.
CORVANE_HIDDEN size_t(g_mime_encoding_flush)(GMimeEncoding* state, const char* inbuf, size_t inlen, char* outbuf) {
  return (gmime().g_mime_encoding_flush)(state, inbuf, inlen, outbuf);
}
CORVANE_HIDDEN void(g_mime_encoding_init_encode)(GMimeEncoding* state, GMimeContentEncoding encoding) {
  (gmime().g_mime_encoding_init_encode)(state, encoding);
}

CORVANE_HIDDEN gboolean(g_type_check_instance_is_a)(GTypeInstance* instance, GType type) {
  return (gmime().g_type_check_instance_is_a)(instance, type);
}
CORVANE_HIDDEN GTypeInstance*(g_type_check_instance_cast)(GTypeInstance* instance, GType type) {
  return (gmime().g_type_check_instance_cast)(instance, type);
}
// GLib keeps both init functions and calls them later, when the class and its instances are first
// needed, so they must stay valid for the life of the process.
CORVANE_HIDDEN GType(g_type_register_static_simple)(GType parent, const gchar* name, guint classSize, GClassInitFunc classInit,
                                     guint instanceSize, GInstanceInitFunc instanceInit, GTypeFlags flags) {
  return (gmime().g_type_register_static_simple)(parent, name, classSize, classInit, instanceSize, instanceInit, flags);
}
CORVANE_HIDDEN gpointer(g_type_class_peek_parent)(gpointer typeClass) { return (gmime().g_type_class_peek_parent)(typeClass); }
CORVANE_HIDDEN GTypeClass*(g_type_check_class_cast)(GTypeClass* typeClass, GType type) {
  return (gmime().g_type_check_class_cast)(typeClass, type);
}
CORVANE_HIDDEN void(g_type_class_adjust_private_offset)(gpointer typeClass, gint* offset) {
  (gmime().g_type_class_adjust_private_offset)(typeClass, offset);
}
CORVANE_HIDDEN gpointer(g_object_ref)(gpointer object) { return (gmime().g_object_ref)(object); }
CORVANE_HIDDEN void(g_object_unref)(gpointer object) { (gmime().g_object_unref)(object); }
// Takes name and value pairs ended by a null name, as GLib's own does.
CORVANE_HIDDEN gpointer(g_object_new)(GType type, const gchar* firstProperty, ...) {
  // A null first name means no properties, so there is no argument list to walk: the count is 0
  // and both arrays are null.
  if (!firstProperty) return (gmime().g_object_new_with_properties)(type, 0, nullptr, nullptr);
  va_list properties;
  // The list starts after `firstProperty`, at that property's value, which is why the name is
  // passed on separately.
  va_start(properties, firstProperty);
  GObject* made = (gmime().g_object_new_valist)(type, firstProperty, properties);
  va_end(properties);
  return made;
}
// GLib keeps the pointer without copying the text, so only text that lives as long as the process,
// such as a literal, may be given.
CORVANE_HIDDEN const gchar*(g_intern_static_string)(const gchar* text) { return (gmime().g_intern_static_string)(text); }
// Of the threads that race to register a type, one gets true and must then call g_once_init_leave
// with a nonzero result; the others block until it does.
CORVANE_HIDDEN gboolean(g_once_init_enter)(volatile void* location) { return (gmime().g_once_init_enter)(location); }
CORVANE_HIDDEN void(g_once_init_leave)(volatile void* location, gsize result) { (gmime().g_once_init_leave)(location, result); }

}  // extern "C"

#undef CORVANE_HIDDEN

#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "parser/MessageCollector.h"
#include "parser/ast/AstNode.h"
#include "parser/location/CorvLocation.h"
#include "parser/location/ResourceIdentifier.h"

// Building blocks of the diagnostics' texts. Names print as their name text (no loader), locations as
// their excerpts; a null location prints as the unknown location.
namespace corvane::parser {
class AnnotationNode;
}

namespace corvane::parser::diag {

inline const std::string& nameText(const ResourceIdentifier& name) { return name.name(); }

// The elements joined by the separator, each between `wrap` on both sides.
std::string join(const std::vector<std::string>& texts, std::string_view separator, std::string_view wrap = {});
std::string join(const std::vector<ResourceIdentifier>& names, std::string_view separator);

// True when nothing is left after removing leading and trailing characters up to the blank.
bool isBlank(std::string_view text);
std::string upperCaseAscii(std::string_view text);

const CorvLocation& orUnknown(const CorvLocationRef& location);
// The numbered excerpt with its marker line.
std::string excerpt(const CorvLocationRef& location);
// The numbered excerpt without marker line.
std::string excerptWithoutMarker(const CorvLocationRef& location);
// The source text the location covers, as written, line breaks included (for a span over
// several lines of one parsed input too); else the location's exact string.
std::string coveredText(const CorvLocationRef& location);
// The excerpts joined by a line of 27 dashes between line feeds.
std::string excerpts(const std::vector<CorvLocationRef>& locations);
// Each reason as its text, " at " and its excerpt, joined by "\n - ".
std::string reasonLines(const std::vector<MessageEntry>& reasons);

// The `count` options nearest to `name` by edit distance, nearest first; options at the same
// distance keep their order, repeated options stay.
std::vector<std::string> nearestOptions(std::string_view name, const std::vector<std::string>& options,
                                        std::size_t count = 5);

// The script text of a node as the source generator prints it (see SourcePrinter.h).
std::string sourceText(const AstNode* node);

// Node readings through the node interface: a record's fields are its children in order, and
// productPrefix is its simple class name.
// The first NameIdentifier met going down the first children (at most `depth` levels), or null.
const ResourceIdentifier* leadingName(const AstNode* node, int depth);
// The name of the module an import directive imports (its imported element's name).
std::string importedModuleName(const AstNode* importDirective);
// The name an unresolved reference node refers to: the name of a variable reference, of a type
// reference or of a namespace prefix, a name itself, else the node's record rendering.
std::string referencedName(const AstNode* reference);
std::string simpleClassName(const AstNode* node);
// The name text of a node's first child when that is a name ("null" otherwise).
std::string firstNameText(const AstNode* node);
// The name text of a source annotation.
std::string annotationName(const AnnotationNode* annotation);

// One rejected call candidate as the overload diagnostic shows it: the signature's text and the
// located messages of its failure.
struct CandidateReasons {
  std::string signatureText;
  const std::vector<MessageEntry>* messages;
};

// The own text of the diagnostic for a call that no candidate accepts: with one candidate, its
// messages alone; otherwise a header with the quoted argument texts and the reasons of the two
// candidates with the fewest messages (all of them when there are at most two), each with its
// signature and the excerpt of its first message, then the count of the others.
std::string uncallableText(std::string_view functionName, const std::vector<std::string>& quotedArgumentTexts,
                           const std::vector<CandidateReasons>& problems);

}  // namespace corvane::parser::diag

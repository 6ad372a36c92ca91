// Every end-to-end case script and every unit of the grammar corpus through the type-checking
// chain, the modules they reach type-checked by the cache. The errors (and the warnings) each unit
// comes out with are compared with the list of known ones in data/type-check-sweep-known.txt: a
// message not listed there fails the sweep; a listed one no longer seen is printed, to be struck.
// A corpus unit is compiled as a resource of a component, as its `internal` declarations need.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/InputsScanner.h"
#include "support/LargeStack.h"
#include "support/ScopeEngine.h"

namespace corvane::ts {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUnitModule = "sweep::Unit";

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names of the inputs a case's host passes, as the C interface reads them from the inputs
// object: one per input file, the further members of case.json ("timeOut" is the time limit).
// None when the host refuses the inputs object before compiling (ill-formed JSON).
std::optional<std::vector<std::string>> caseInputs(const fs::path& dir) try {
  std::set<std::string> names;
  if (fs::is_directory(dir / "inputs")) {
    for (const auto& input : fs::directory_iterator(dir / "inputs"))
      if (input.is_regular_file()) names.insert(input.path().stem().string());
  }
  if (fs::exists(dir / "case.json")) {
    const nlohmann::json settings = nlohmann::json::parse(readText(dir / "case.json"));
    if (auto members = settings.find("inputsMembers"); members != settings.end() && members->is_object()) {
      for (const auto& member : members->items())
        if (member.key() != "timeOut" || !member.value().is_number()) names.insert(member.key());
    }
    if (auto from = settings.find("inputsMembersFrom"); from != settings.end() && from->is_string()) {
      for (const auto& member : lib::scanInputs("{" + readText(dir / from->get<std::string>()) + "}").members)
        names.insert(member.first);
    }
  }
  return std::vector<std::string>(names.begin(), names.end());
} catch (const nlohmann::json::exception&) {
  return std::nullopt;
} catch (const std::runtime_error&) {  // the inputs scanner's refusal of ill-formed members
  return std::nullopt;
}

// The resource a message is located in ("script" for the script of the unit, "sweep::Unit" for
// a module of the corpus).
std::string resourceOf(const parser::MessageEntry& entry) {
  return entry.location ? entry.location->resourceName().name() : std::string();
}
bool inUnit(const std::string& resource) { return resource.empty() || resource == "script" || resource == kUnitModule; }

// The severity, kind and first line of a message's text.
std::string messageLine(const std::string& severity, const parser::MessageEntry& entry) {
  std::string text = entry.message->message();
  text = text.substr(0, std::min(text.find('\n'), std::size_t{200}));
  return severity + " " + entry.message->kind() + ": " + text;
}

struct Unit {
  std::string name;  // as the known list names it
  std::string text;
  bool module = false;
  std::vector<std::string> inputs;
  std::vector<std::pair<std::string, std::string>> served;  // modules the host serves: name, text
  bool inComponent = false;  // compiled as a resource of a component (its `internal` declarations need one)
  std::string expectedError;  // a case's expected.error, first line
};

// The component that owns the unit of a corpus compilation, script or module.
struct UnitComponent final : parser::ComponentManager {
  std::optional<parser::ComponentDescriptor> byResource(const std::string& resource) const override {
    if (resource == "script" || resource == kUnitModule) return parser::ComponentDescriptor{"sweep", {resource}, "sweep"};
    return std::nullopt;
  }
  std::vector<parser::ComponentDescriptor> getComponents() const override {
    return {parser::ComponentDescriptor{"sweep", {"script", kUnitModule}, "sweep"}};
  }
};

// The messages of a unit: through the scope chain only (the engine's default) or through the
// type-checking chain, the cache type-checking what the unit imports.
std::vector<std::string> unitMessages(const Unit& unit, bool typeCheck) {
  scope::testing::ScopeEngine engine;
  engine.implicitImports = true;
  engine.verify = true;
  if (unit.inComponent) engine.componentManager = std::make_shared<UnitComponent>();
  for (const auto& [name, text] : unit.served) engine.module(name, text);
  if (unit.module) engine.module(kUnitModule, unit.text);
  parser::ModuleCompilationStages stages;
  if (typeCheck) {
    stages.scope = [] { return parser::ModuleParser::instance().typeCheckingChainScopeStage(); };
    stages.typeCheck = [] { return parser::ModuleParser::instance().typeCheckingStage(); };
  }
  engine.cache(stages);
  parser::ParsingContext& context = engine.context();
  if (unit.module) {
    if (typeCheck) context.getTypeCheckingForModule(parser::ResourceIdentifier(kUnitModule));
    else context.getScopeGraphForModule(parser::ResourceIdentifier(kUnitModule));
  } else {
    std::vector<parser::ImplicitInputData> inputs;
    for (const std::string& input : unit.inputs) inputs.push_back(parser::ImplicitInputData{input, nullptr, std::nullopt});
    context.implicitInput(std::move(inputs));
    const parser::MappingParser& parser = parser::MappingParser::instance();
    const auto resource = sdk::DefaultCorvResource::make("script.cvl", unit.text);
    if (typeCheck) parser.parse(parser.typeCheckingChain(), resource, context);
    else parser.parse(parser.scopePhase(), resource, context);
  }
  // The unit's errors under its name; the errors and warnings located in a module it reaches under
  // that module's name (the same for every unit that reaches it).
  std::vector<std::string> lines;
  for (const auto& entry : context.messageCollector().errorMessages()) {
    const std::string resource = resourceOf(entry);
    lines.push_back((inUnit(resource) ? unit.name : resource) + " | " + messageLine("error", entry));
  }
  for (const auto& entry : context.messageCollector().warningMessages()) {
    const std::string resource = resourceOf(entry);
    if (!inUnit(resource)) lines.push_back(resource + " | " + messageLine("warning", entry));
  }
  return lines;
}

// The inputs a corpus script reads: the plain names its scope leaves unresolved (a host would pass
// them in the inputs object).
std::vector<std::string> readInputs(const Unit& unit) {
  std::set<std::string> names;
  scope::testing::ScopeEngine engine;
  engine.implicitImports = true;
  engine.verify = true;
  engine.cache();
  parser::ParsingContext& context = engine.context();
  const parser::MappingParser& parser = parser::MappingParser::instance();
  parser.parse(parser.scopePhase(), sdk::DefaultCorvResource::make("script.cvl", unit.text), context);
  for (const auto& entry : context.messageCollector().errorMessages()) {
    if (entry.message->kind() != "InvalidReferenceMessage") continue;
    const std::string text = entry.message->message();
    const std::size_t open = text.find('`');
    const std::size_t close = open == std::string::npos ? open : text.find('`', open + 1);
    if (close == std::string::npos) continue;
    const std::string name = text.substr(open + 1, close - open - 1);
    const bool plain = !name.empty() && name[0] != '$' && std::all_of(name.begin(), name.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
    if (plain) names.insert(name);
  }
  return {names.begin(), names.end()};
}

// The end-to-end cases and the grammar corpus, a script of it with the inputs it reads. A case
// about a compile error is left out of the sweep (see the test).
std::vector<Unit> sweptUnits() {
  const fs::path source(CORVANE_SOURCE_DIR);
  std::vector<Unit> units;
  std::vector<fs::path> cases;
  for (const auto& entry : fs::directory_iterator(source / "tests" / "cases"))
    if (fs::exists(entry.path() / "script.cvl")) cases.push_back(entry.path());
  std::sort(cases.begin(), cases.end());
  for (const fs::path& dir : cases) {
    auto inputs = caseInputs(dir);
    if (!inputs) continue;
    Unit unit{"cases/" + dir.filename().string(), readText(dir / "script.cvl"), false, std::move(*inputs), {}, false, {}};
    if (fs::exists(dir / "expected.error")) {
      std::string expected = readText(dir / "expected.error");
      // The runner's marks of a text that begins the error ("^") or is all of it ("=").
      if (!expected.empty() && (expected[0] == '^' || expected[0] == '=')) expected.erase(0, 1);
      unit.expectedError = expected.substr(0, expected.find('\n'));
    }
    if (fs::is_directory(dir / "modules")) {
      for (const auto& file : fs::recursive_directory_iterator(dir / "modules")) {
        if (file.path().extension() != ".cvl") continue;
        std::string name = fs::relative(file.path(), dir / "modules").replace_extension().generic_string();
        for (std::size_t at = name.find('/'); at != std::string::npos; at = name.find('/', at + 2)) name.replace(at, 1, "::");
        unit.served.emplace_back(name, readText(file.path()));
      }
    }
    units.push_back(std::move(unit));
  }
  std::vector<fs::path> corpus;
  for (const auto& entry : fs::directory_iterator(source / "tests" / "grammar" / "data" / "corpus")) corpus.push_back(entry.path());
  std::sort(corpus.begin(), corpus.end());
  for (const fs::path& file : corpus) {
    if (file.extension() != ".cvs" && file.extension() != ".cvm") continue;
    Unit unit{"corpus/" + file.filename().string(), readText(file), file.extension() == ".cvm", {}, {}, true, {}};
    if (!unit.module) unit.inputs = readInputs(unit);
    units.push_back(std::move(unit));
  }
  return units;
}

std::set<std::string> knownMessages() {
  std::set<std::string> known;
  std::ifstream in(fs::path(CORVANE_SOURCE_DIR) / "tests" / "ts" / "data" / "type-check-sweep-known.txt");
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') known.insert(line);
  return known;
}

// On a large stack: the cases' long `++` chains nest deeper than the main thread allows the graph
// builder under the sanitizers.
TEST(ProjectScriptsSweepTest, EveryCaseAndCorpusUnitTypeChecksWithOnlyItsKnownMessages) {
  corvane::testing::onLargeStack([] {
    const std::set<std::string> known = knownMessages();
    std::set<std::string> seen;
    for (const Unit& unit : sweptUnits()) {
      const bool isCase = unit.name.rfind("cases/", 0) == 0;
      // A case about a compile error: the scope chain refuses it, or it expects an error the type
      // chain gives.
      if (isCase) {
        bool refused = false;
        for (const std::string& line : unitMessages(unit, false)) refused = refused || line.find(" | error ") != std::string::npos;
        if (refused) continue;
      }
      const std::vector<std::string> lines = unitMessages(unit, true);
      const bool expected = isCase && !unit.expectedError.empty() && std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(" | error ") != std::string::npos && line.find(unit.expectedError) != std::string::npos;
      });
      if (expected) continue;
      for (const std::string& line : lines) {
        if (!seen.insert(line).second) continue;
        if (!known.count(line)) ADD_FAILURE() << line;
      }
    }
    for (const std::string& line : known)
      if (!seen.count(line)) std::cout << "no longer seen: " << line << "\n";
  });
}

}  // namespace
}  // namespace corvane::ts

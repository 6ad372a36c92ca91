#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Ref.h"
#include "parser/location/Location.h"

namespace corvane::model {

// The names of telemetry events and of the properties they carry.
struct TelemetryEvent {
  static constexpr std::string_view PRE_EXECUTION = "preExecution";
  static constexpr std::string_view POST_EXECUTION = "postExecution";
  static constexpr std::string_view START_READING = "startReading";
  static constexpr std::string_view END_READING = "endReading";
  static constexpr std::string_view START_WRITING = "startWriting";
  static constexpr std::string_view END_WRITING = "endWriting";
  static constexpr std::string_view NODE_PROPERTY = "node";
  static constexpr std::string_view CLASS_PROPERTY = "class";
  static constexpr std::string_view START_POSITION = "start";
  static constexpr std::string_view END_POSITION = "end";
  static constexpr std::string_view NAME_PROPERTY = "name";
  static constexpr std::string_view EXCEPTION_PROPERTY = "exception";
  static constexpr std::string_view VARIABLE_PROPERTY = "variable";
  static constexpr std::string_view TYPE_PROPERTY = "type";
  static constexpr std::string_view KIND_PROPERTY = "kind";
};

using TelemetryProperties = std::vector<std::pair<std::string_view, std::string>>;

// Handles telemetry events. The engine has no implementation: the service manager answers one
// only when the embedding code registers it.
class TelemetryService : public RefCounted {
 public:
  // Around the first read of a script input: the reader's name ("Json") and the input's name.
  virtual void inputReadStarted(const std::string& readerName, const std::string& inputName) {
    (void)readerName, (void)inputName;
  }
  virtual void inputReadEnded(const std::string& readerName, const std::string& inputName) {
    (void)readerName, (void)inputName;
  }
  // Before and after a reported node (TelemetryEvent::PRE_EXECUTION or POST_EXECUTION): its source
  // location, its identity (the same text in both events of a node) and its properties (the class,
  // start, end and name before; the exception text after a failure).
  virtual void nodeEvent(std::string_view event, const parser::Location& location, const std::string& node,
                         const TelemetryProperties& properties) {
    (void)event, (void)location, (void)node, (void)properties;
  }
  // The run is over.
  virtual void executionEnded() {}
};

}  // namespace corvane::model

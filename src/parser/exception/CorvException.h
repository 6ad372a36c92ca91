#pragma once

#include <exception>
#include <string>
#include <typeinfo>

namespace corvane::parser {

// The simple name of a class: its name without namespaces or enclosing classes.
std::string simpleClassName(const std::type_info& type);

// Root of the engine's failures. The kind is reported wherever a failure's kind is shown; by
// default it is the simple name of the failure's own class.
class CorvException : public std::exception {
 public:
  // The class's name for a text, not a class test.
  virtual std::string getKind() const { return simpleClassName(typeid(*this)); }
};

}  // namespace corvane::parser

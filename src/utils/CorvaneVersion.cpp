#include "utils/CorvaneVersion.h"

#include <stdexcept>

#include "model/service/RuntimeSettings.h"

namespace corvane::utils {

CorvaneVersion CorvaneVersion::apply(std::string_view text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) throw std::invalid_argument("Invalid version: " + std::string(text));
  std::string_view rest = text.substr(dot + 1);
  const std::size_t next = rest.find('.');
  if (next != std::string_view::npos) rest = rest.substr(0, next);
  try {
    return CorvaneVersion(model::parseIntText(text.substr(0, dot)), model::parseIntText(rest));
  } catch (const std::invalid_argument&) {
    throw std::invalid_argument("Invalid version: " + std::string(text));
  }
}

std::string CorvaneVersion::toString() const { return std::to_string(major_) + "." + std::to_string(minor_); }

}  // namespace corvane::utils

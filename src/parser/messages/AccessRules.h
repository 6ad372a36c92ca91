#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::parser {

// Whether the module may use a declaration restricted to the permitted module: its name is the
// permitted name or lies under it, as whole name elements ("a::b" admits "a::b" and "a::b::c",
// not "a::bc"). Names compare in their canonical form (so "a:b" and "a::b::" read as "a::b").
bool permitsModule(std::string_view moduleName, std::string_view permitted);
// Whether any of the permitted names admits the module.
bool permitsModule(std::string_view moduleName, const std::vector<std::string>& permitted);

}  // namespace corvane::parser

// JSON helpers over nlohmann-json.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace bw::util {

using Json = nlohmann::json;

// Parses `text`; nullopt on any error (never throws). Nesting deeper than `max_depth` is an
// error, so a hostile document cannot exhaust the stack.
std::optional<Json> parse_json(std::string_view text, int max_depth = 64);

// Compact text; invalid UTF-8 in strings is replaced, never thrown on.
std::string dump_compact(const Json& value);

// A finite number from a JSON value, or nullopt.
std::optional<double> finite_number(const Json& value);

}  // namespace bw::util

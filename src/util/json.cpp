/*
 * Wraps the JSON library so that bad input gives nullopt or replaced characters.
 */
#include "util/json.h"

#include <cmath>

namespace bw::util {

std::optional<Json> parse_json(std::string_view text, int max_depth) {
  int depth = 0;
  bool too_deep = false;
  Json::parser_callback_t cb = [&](int d, Json::parse_event_t event, Json&) {
    if (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) {
      // `d` counts the enclosing containers, so the outermost has depth 1 and, with a limit of 64,
      // the 65th level is refused.
      depth = d + 1;
      if (depth > max_depth) too_deep = true;
    }
    return !too_deep;
  };
  Json out = Json::parse(text.begin(), text.end(), cb, /*allow_exceptions=*/false);
  // Returning false from the callback discards values without failing the parse, so too_deep is
  // tested as well.
  if (too_deep || out.is_discarded()) return std::nullopt;
  return out;
}

std::string dump_compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<double> finite_number(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  double d = value.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

}  // namespace bw::util

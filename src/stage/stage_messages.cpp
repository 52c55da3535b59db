/*
 * Turns a page's named JSON message into a change of its window's state or a request handed back
 * to the caller, and holds the rules by which the loop judges clicks, menu presses and let-go from
 * that state. A value is checked before the state is touched. The counters raised here let the
 * loop tell a new grab, page load or menu from the one it last saw.
 */
#include "stage/stage_messages.h"

#include <cmath>

#include "util/utf8.h"

namespace bw::stage {

namespace {

using namespace std::string_literals;

constexpr std::string_view kBoxRule = "four numbers, x0 <= x1, y0 <= y1";

std::optional<double> finite(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

bool is_menu_choice(const pets::PetMenuItem& item) {
  using I = pets::PetMenuItem;
  return std::holds_alternative<I::Move>(item.action) ||
         std::holds_alternative<I::Hide>(item.action) ||
         std::holds_alternative<I::Bar>(item.action);
}

// Only integer types are compared, so 1.0 and true are refused.
bool is_json_integer_one(const Json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>() == 1;
  if (v.is_number_integer()) return v.get<int64_t>() == 1;
  return false;
}

}  // namespace

std::optional<Box> parse_stage_box(const Json& v) {
  if (!v.is_array() || v.size() != 4) return std::nullopt;
  double n[4];
  for (size_t i = 0; i < 4; ++i) {
    auto d = finite(v[i]);
    if (!d) return std::nullopt;
    n[i] = *d;
  }
  // Equal edges pass: [5, 5, 0, 9] has no width but still contains x = 5.
  if (!(n[0] <= n[1]) || !(n[2] <= n[3])) return std::nullopt;
  return Box{n[0], n[1], n[2], n[3]};
}

std::string clean_log_text(std::string_view text) {
  std::string out;
  out.reserve(std::min(text.size(), LOG_TEXT_MAX));
  while (!text.empty()) {
    const auto c = util::decode_utf8(text);
    text.remove_prefix(c.length);
    char32_t code = c.code;
    if (code < 32 || (code >= 127 && code <= 159)) code = U' ';
    std::string piece;
    util::append_utf8(piece, code);
    // Tested before the append, so a character that does not fit is dropped whole: at 399 bytes, a
    // two-byte one ends the text.
    if (out.size() + piece.size() > LOG_TEXT_MAX) break;
    out += piece;
  }
  return out;
}

std::expected<StageMessage, std::string> parse_stage_message(StageWindowState& state,
                                                             std::string_view name, const Json& v) {
  using namespace stage_message;
  if (name == "log") {
    if (!v.is_string()) return std::unexpected("log: text"s);
    return Log{clean_log_text(v.get_ref<const std::string&>())};
  }
  if (name == "grab" || name == "poll") {
    if (!v.is_boolean()) return std::unexpected("a yes or no"s);
    (name == "grab" ? state.grab : state.poll) = v.get<bool>();
    // Raised on release too. The loop clears a stale grab only while this number matches its copy,
    // so a newer grab survives.
    if (name == "grab") state.grab_seq += 1;
    return Applied{};
  }
  if (name == "rects") {
    if (!v.is_array() || v.size() > MAX_RECTS)
      return std::unexpected("rects: a list of at most one per pet"s);
    // Filled aside, so one bad box leaves the old rects whole.
    std::vector<Box> rects;
    rects.reserve(v.size());
    for (const auto& item : v) {
      auto box = parse_stage_box(item);
      if (!box) return std::unexpected("rects: each "s + std::string(kBoxRule));
      rects.push_back(*box);
    }
    state.rects = std::move(rects);
    return Applied{};
  }
  if (name == "ready") {
    state.ready = true;
    // The new number makes the loop forget the texts it last sent and send them again; the box
    // goes too, or it would keep catching the pointer.
    state.ready_seq += 1;
    state.box.reset();
    return Applied{};
  }
  if (name == "choose") {
    std::optional<pets::PetMenuItem> item;
    if (v.is_string()) item = pets::parse_pet_menu_id(v.get_ref<const std::string&>());
    if (!item) return std::unexpected("choose: a menu item of a stage character"s);
    if (!is_menu_choice(*item)) return std::unexpected("choose: not a pet menu item"s);
    // Reached only after both checks, so a refused choice leaves the menu's box in place.
    state.box.reset();
    return Choose{*item};
  }
  if (name == "menubox") {
    if (v.is_null()) {
      state.box.reset();
      return Applied{};
    }
    auto box = parse_stage_box(v);
    if (!box) return std::unexpected("menubox: "s + std::string(kBoxRule) + ", or null");
    state.box = *box;
    // Tells a menu reopened in the same place from the one before, so the press that opened it
    // does not close it.
    state.box_count += 1;
    return Applied{};
  }
  if (name == "menumove") {
    auto box = parse_stage_box(v);
    if (!box) return std::unexpected("menumove: "s + std::string(kBoxRule));
    // A late move must not bring back a closed menu. box_count stays, so the loop still sees the
    // same menu.
    if (state.box) state.box = *box;
    return Applied{};
  }
  if (name == "visit_tag") {
    if (!is_json_integer_one(v)) return std::unexpected("visit_tag: 1"s);
    return VisitTag{};
  }
  return std::unexpected("not a stage message: "s + std::string(name));
}

bool box_contains(const Box& box, double x, double y) {
  return box.x0 <= x && x <= box.x1 && box.y0 <= y && y <= box.y1;
}

bool catches(bool grab, std::span<const Box> rects, double x, double y) {
  if (grab) return true;
  for (const auto& r : rects)
    if (box_contains(r, x, y)) return true;
  return false;
}

MenuPress menu_press_outside(const std::optional<Box>& box, const std::optional<Box>& previous,
                             bool held, bool left, bool latch, std::span<const Box> rects, double x,
                             double y) {
  // One press is judged once: the latch holds while a button is down and the menu open, and falls
  // otherwise.
  if (latch) return {false, box.has_value() && held};
  const bool changed =
      (box && previous && !(*box == *previous)) || (box.has_value() != previous.has_value());
  if (!box || !held) return {false, false};
  // Latching here keeps a press that began inside from closing the menu when dragged out.
  if (changed || box_contains(*box, x, y)) return {false, true};
  if (left) return {true, true};
  // Only a right press gets this far; over another rect it leaves the menu open, where a left
  // press would have closed it.
  for (const auto& r : rects)
    if (box_contains(r, x, y)) return {false, true};
  return {true, true};
}

bool mouse_button_held(platform::Desktop& desktop) {
  const auto b = desktop.buttons();
  return b.left || b.right;
}

bool let_go_tick(uint32_t& count, bool grab, bool left_down) {
  if (!grab || left_down) {
    count = 0;
    return false;
  }
  count += 1;
  // Counts 1 to 5 wait and 6 lets go, about 0.3 s at 50 ms a tick; a left press in between starts
  // the count over.
  if (count <= LET_GO_TICKS) return false;
  count = 0;
  return true;
}

}  // namespace bw::stage

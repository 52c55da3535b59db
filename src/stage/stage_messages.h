// The stage page's messages ("rects", "grab", "menubox", "log", ...): each is checked and
// recorded in the calling window's StageWindowState, which the stage loop reads every tick to
// decide where the window takes clicks, when to let a held pet go and when to close the open
// pet menu. Also the loop's pure click and menu rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "pets/pet_menu_id.h"
#include "platform/desktop.h"
#include "stage/window_state.h"
#include "util/json.h"

namespace bw::stage {

using util::Json;

// The most boxes one "rects" message may carry: one per roster pet.
inline constexpr size_t MAX_RECTS = 32;
// A "log" line is cut to this many bytes, on a character boundary.
inline constexpr size_t LOG_TEXT_MAX = 400;
// A held pet is let go after more than this many ticks in a row with the left button up.
inline constexpr uint32_t LET_GO_TICKS = 5;

// What a checked message asks of the caller beyond the state change already made.
namespace stage_message {
struct Log {
  std::string text;  // cleaned: no control characters, at most LOG_TEXT_MAX bytes
};
struct Choose {
  pets::PetMenuItem item;  // a Move, Hide or Bar
};
struct VisitTag {};
struct Applied {};  // the state was changed in place; nothing more to do
}  // namespace stage_message

using StageMessage = std::variant<stage_message::Log, stage_message::Choose,
                                  stage_message::VisitTag, stage_message::Applied>;

// Checks the message `name` with value `v` and applies it to `state` (locked by the caller).
// A refused message answers its fixed text and leaves the state as it was.
std::expected<StageMessage, std::string> parse_stage_message(StageWindowState& state,
                                                             std::string_view name, const Json& v);

// [x0, x1, y0, y1]: four finite JSON numbers with x0 <= x1 and y0 <= y1; otherwise none.
std::optional<Box> parse_stage_box(const Json& v);

// A log text as it goes to the file: characters below 32 and from 127 to 159 become spaces,
// then the text is cut to at most LOG_TEXT_MAX bytes, ending on a character boundary.
std::string clean_log_text(std::string_view text);

// Inclusive on every edge; a NaN coordinate lies in no box.
bool box_contains(const Box& box, double x, double y);

// Whether the window takes the pointer: a pet is held, or the pointer lies in a rect (the
// open menu's box appended by the caller).
bool catches(bool grab, std::span<const Box> rects, double x, double y);

struct MenuPress {
  bool close = false;
  bool latch = false;
  bool operator==(const MenuPress&) const = default;
};

// Whether a button press closes the open pet menu. `previous` is the same menu as seen on the
// last tick (none when it opened since); `held` any of the left or right buttons down, `left`
// the left one; `latch` what the last call answered; `rects` the window's rects with the
// open box appended; (x, y) the pointer in stage points. A press inside the menu or on the
// tick it opened never closes it, and one press is judged once until every button is up.
MenuPress menu_press_outside(const std::optional<Box>& box, const std::optional<Box>& previous,
                             bool held, bool left, bool latch, std::span<const Box> rects, double x,
                             double y);

// The left button, else the right one.
bool mouse_button_held(platform::Desktop& desktop);

// One tick of the let-go rule for one window; `count` is the loop's per-window counter. True
// when the held pet must be let go now (on the 6th tick in a row with the left button up):
// the caller clears grab in the state and tells the page.
bool let_go_tick(uint32_t& count, bool grab, bool left_down);

}  // namespace bw::stage

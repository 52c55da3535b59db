/*
 * Turns menu ids into actions on the pets and builds the submenus that carry such ids.
 * handle_pet_menu_id parses an id and apply_pet_menu_item picks the action: the cast's away list,
 * the team window, or move for a word. move either sends the word to the open stage windows or,
 * for a design that is not ready, stores a pick holding its own menu id. When that id is replayed,
 * it takes the same path from the start.
 */
#include "app/pet_menu_actions.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <type_traits>
#include <variant>

#include "bar/team_window.h"
#include "pets/roster.h"
#include "stage/cast.h"
#include "stage/window_state.h"

namespace bw::app {

namespace {

void set_away(App& app, std::string_view pet_id, bool away) {
  (void)app.cast.set_away(pet_id, away);
}

bool is_away(App& app, std::string_view pet_id) {
  // Only the search runs under the cast lock; set_away takes it again.
  auto lock = app.cast.lock_cast();
  const auto& away = lock.away();
  return std::find(away.begin(), away.end(), pet_id) != away.end();
}

void send_to_stages(App& app, std::string_view pet_id, std::string_view word) {
  const std::string script = stage_command_script(pet_id, word);
  auto send = [&](std::string_view label) {
    const std::string name(label);
    if (app.shell.has_window(name)) app.shell.eval(name, script);
  };
  send(core::MAIN_STAGE_LABEL);
  for (auto label : core::EXTRA_STAGE_LABELS) send(label);
}

void move(App& app, std::string_view pet_id, std::string_view word) {
  // A look whose files are not downloaded yet waits for the pack thread, which fetches it
  // first and replays the choice; the stage hears nothing until then.
  if (auto store = app.packs.store()) {
    if (auto list = store->catalogue()) {
      if (auto pick = unready_design_pick(*store, *list, pet_id, word)) {
        app.packs.picks().put(std::move(*pick));
        return;
      }
    }
  }
  // Also reached when there is no store or no catalogue yet: without them nothing can be judged
  // unready, so the word goes out at once.
  send_to_stages(app, pet_id, word);
}

}  // namespace

std::string stage_command_script(std::string_view pet_id, std::string_view word) {
  // The test before the call makes the script do nothing on a page that has not defined
  // stageCommand, where a bare call would raise an error.
  return "window.stageCommand && stageCommand(\"" + std::string(pet_id) + "\",\"" +
         std::string(word) + "\")";
}

std::string design_pick_menu_id(std::string_view pet_id, std::string_view word) {
  std::string action(word);
  // Blanks would not fit the id's form, so for a pet id "rex" the word "design 2" gives
  // "stage:rex:design-2".
  std::replace(action.begin(), action.end(), ' ', '-');
  return "stage:" + std::string(pet_id) + ":" + action;
}

// Slots count from 1 and the designs vector from 0: "design 3" reads slot 3 and looks at
// designs[2], which needs a list of at least three designs.
std::optional<packs::PendingDesignPick> unready_design_pick(const packs::PackStore& store,
                                                            const packs::PackList& list,
                                                            std::string_view pet_id,
                                                            std::string_view word) {
  constexpr std::string_view prefix = "design ";
  if (!word.starts_with(prefix)) return std::nullopt;
  const std::string_view digits = word.substr(prefix.size());
  std::size_t slot = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), slot);
  // from_chars stops at the first character that is no digit, so the end check turns away "2x".
  // The unsigned type turns away "-1", the error check a number too large for size_t, and the last
  // test slot 0, which would index before the first design.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || slot < 1) {
    return std::nullopt;
  }
  auto entry = list.pets.find(pet_id);
  if (entry == list.pets.end() || slot > entry->second.designs.size()) return std::nullopt;
  const std::string& name = entry->second.designs[slot - 1].name;
  if (packs::pack_design_ready(store, list, pet_id, name)) return std::nullopt;
  // The pick carries the design's name for the files and the menu id for the replay, so the replay
  // needs nothing but the id.
  return packs::PendingDesignPick{std::string(pet_id), name, design_pick_menu_id(pet_id, word)};
}

void apply_pet_menu_item(App& app, const pets::PetMenuItem& item) {
  std::visit(
      [&app](const auto& action) {
        using T = std::decay_t<decltype(action)>;
        if constexpr (std::is_same_v<T, pets::PetMenuItem::Away>) {
          // Away is a toggle and depends on the present state; Hide and Out name the state they
          // want, so repeating them asks for the same state again.
          set_away(app, action.pet_id, !is_away(app, action.pet_id));
        } else if constexpr (std::is_same_v<T, pets::PetMenuItem::Hide>) {
          set_away(app, action.pet_id, true);
        } else if constexpr (std::is_same_v<T, pets::PetMenuItem::Out>) {
          set_away(app, action.pet_id, false);
        } else if constexpr (std::is_same_v<T, pets::PetMenuItem::Bar>) {
          (void)bar::spawn_open_team_home(app);
        } else {
          // Takes the alternatives not named above. A new alternative without pet_id and word
          // fails to compile here instead of being ignored.
          move(app, action.pet_id, action.word);
        }
      },
      item.action);
}

void handle_pet_menu_id(App& app, std::string_view text) {
  if (auto item = pets::parse_pet_menu_id(text)) apply_pet_menu_item(app, *item);
}

void replay_pet_menu_task(App& app, const std::string& menu_id) {
  handle_pet_menu_id(app, menu_id);
}

std::vector<platform::MenuItem> build_pet_menus(App& app) {
  std::vector<platform::MenuItem> submenus;
  std::vector<stage::AwayMenuItem> away_items;
  submenus.reserve(pets::ROSTER.size());
  for (const pets::RosterPet& pet : pets::ROSTER) {
    // The same form that design_pick_menu_id builds, so a clicked item and a replayed pick can go
    // through the same parser.
    const std::string prefix = "stage:" + std::string(pet.id) + ":";
    platform::MenuItem submenu;
    submenu.text = std::string(pet.name);
    for (const pets::PetMove& row : pets::moves_for_kind(pet.kind)) {
      if (row.key == "come" || pets::is_slot_key(row.key)) continue;
      if (pet.kind == "dog" && row.key == "pounce") continue;
      submenu.children.push_back(
          {.id = prefix + std::string(row.key), .text = std::string(row.label)});
    }
    submenu.children.push_back({.separator = true});
    platform::MenuItem away{.id = prefix + "away",
                            .text = "Put " + std::string(pet.name) + " away"};
    // Copies the id before the item is moved into the submenu on the next line; the other order
    // would hand over a moved-from string.
    away_items.push_back({std::string(pet.id), away.id});
    submenu.children.push_back(std::move(away));
    submenus.push_back(std::move(submenu));
  }
  (void)app.cast.set_away_items(std::move(away_items));
  return submenus;
}

}  // namespace bw::app

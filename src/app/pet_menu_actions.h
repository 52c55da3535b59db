// Carrying out pet choices, and the pets' submenus of the menu-bar menu.
//
// Every pet choice (a menu-bar item, the stage's pet menu, a look picked in the bar) ends here
// as a PetMenuItem and becomes one of: a change of the away list, a word sent to the pet's page
// on every stage window, opening the bar, or, for a design whose pack files are not downloaded
// yet, the one deferred design pick that the pack thread fetches first and replays.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "packs/design_pick.h"
#include "packs/pack_list.h"
#include "packs/pack_store.h"
#include "pets/pet_menu_id.h"
#include "platform/shell.h"

namespace bw::app {

// [main] Carries out one item. A refusal from the away list (the 16-pet cap) is dropped: a menu
// choice shows no message.
void apply_pet_menu_item(App& app, const pets::PetMenuItem& item);

// [main] Parses a pet menu id and carries it out; a text that does not parse does nothing.
void handle_pet_menu_id(App& app, std::string_view text);

// [main] The task the pack thread posts once a waiting design pick's files are stored: the
// same menu id once more, which now reaches the stage.
void replay_pet_menu_task(App& app, const std::string& menu_id);

// The script that tells every stage page to pass `word` to the pet's page. Both come from the
// fixed tables, so they need no escaping.
std::string stage_command_script(std::string_view pet_id, std::string_view word);

// The menu id that replays a design word: "stage:<pet id>:" + the word with blanks as "-".
std::string design_pick_menu_id(std::string_view pet_id, std::string_view word);

// The pick to wait for when `word` is "design N", the pack list names the pet's N-th design
// and that look's files (the pet's base files and the design's own) are not all stored. None
// when the word can go to the stage now: no design word, a pet or slot the list does not have,
// or the look ready.
std::optional<packs::PendingDesignPick> unready_design_pick(const packs::PackStore& store,
                                                            const packs::PackList& list,
                                                            std::string_view pet_id,
                                                            std::string_view word);

// One submenu per ROSTER pet, in roster order: the kind's moves (not "come", no slot keys, and
// for the kind "dog" not "pounce"), a separator, and "Put <name> away". The away items are
// handed to the cast once, for relabelling when a pet goes away or comes out.
std::vector<platform::MenuItem> build_pet_menus(App& app);

}  // namespace bw::app

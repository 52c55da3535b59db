// The art state: per wanted pet, whether it is installed, which of its designs can be shown and
// how many of its listed bytes are stored. The bar asks for it when its page starts
// (`art_state`) and the pack thread pushes it to every page as the app event "art" after each
// adopted list and each stored file.
//
//   {"pets": {"<pet id>": {"all": bytes, "designs": [names], "got": bytes, "ready": bool}}}
//
// Keys are in byte order at both levels; the built-in cat is never a member.
#pragma once

#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/dispatch.h"
#include "platform/shell.h"

namespace bw::packs {

class PackState;

// Every roster pet but the built-in cat, in roster order: the pets the pack thread fetches
// files for and the art state reports.
std::vector<std::string_view> wanted_pets();

// {"pets": {}} before the store is set. Holds the catalogue lock throughout, so the answer
// describes one list.
platform::Json pack_art_state(const PackState& state);

// The app's art state: {"pets": {}} when it has no pack state.
platform::Json app_art_state(const app::App& app);

// [pack thread] Empties the stage's installed cache, then sends "art" with the art state to
// every page.
void emit_art_event(app::App& app);

// [main] The bar's command `art_state` (no arguments). Never fails.
platform::CommandResult art_state(app::App& app, const app::CommandCall& call);

}  // namespace bw::packs

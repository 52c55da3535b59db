// The art state: per wanted pet, whether it is installed, which of its designs can be shown and
// how many of its listed bytes are stored. The bar asks for it when its page starts and the pack
// thread pushes it to every page as the app event "art" after each adopted list and each stored
// file (both wired in app/pack_thread).
//
//   {"pets": {"<pet id>": {"all": bytes, "designs": [names], "got": bytes, "ready": bool}}}
//
// Keys are in byte order at both levels; the built-in cat is never a member.
#pragma once

#include <string_view>
#include <vector>

#include "platform/shell.h"

namespace bw::packs {

class PackState;

// Every roster pet but the built-in cat, in roster order: the pets the pack thread fetches
// files for and the art state reports.
std::vector<std::string_view> wanted_pets();

// {"pets": {}} before the store is set. Holds the catalogue lock throughout, so the answer
// describes one list.
platform::Json pack_art_state(const PackState& state);

}  // namespace bw::packs

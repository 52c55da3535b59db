// The fixed tables every part of the program agrees on: the 32 pets in stage order, the moves
// of the two walking kinds, and the design words. Read-only for the life of the process, so
// any thread may use them without a lock.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace bw::pets {

// One pet. `id` is also the name of its folder under "3d/". `kind` is "cat" (the built-in cat
// alone), "dog" (every walking pet that shares the generic walker page's words), "bird", "bat"
// or "butterfly".
struct RosterPet {
  std::string_view id;
  std::string_view name;
  std::string_view kind;
};

// One row of a kind's moves table: the key goes into menu ids, the label onto the menu-bar
// item, the word to the pet's page.
struct PetMove {
  std::string_view key;
  std::string_view label;
  std::string_view word;
};

// The stage order, used by the native side, the stage page, the pet menus and the bar.
inline constexpr std::array<RosterPet, 32> ROSTER{{
    {"cat-biscuit", "Biscuit", "cat"},
    {"dog-doberman", "Doberman", "dog"},
    {"dog-rottweiler", "Rottweiler", "dog"},
    {"dog-dalmatian", "Dalmatian", "dog"},
    {"dog-pitbull", "Pit Bull", "dog"},
    {"dog-bullterrier", "Bull Terrier", "dog"},
    {"dog-jrterrier", "Jack Russell Terrier", "dog"},
    {"dog-boxer", "Boxer", "dog"},
    {"dog-pug", "Pug", "dog"},
    {"dog-toyterrier", "Toy Terrier", "dog"},
    {"dog-beagle", "Beagle", "dog"},
    {"dog-labrador", "Labrador Retriever", "dog"},
    {"dog-frenchie", "French Bulldog", "dog"},
    {"cat-sphynx", "Sphynx", "dog"},
    {"cat-abyssinian", "Abyssinian", "dog"},
    {"cat-mau", "Egyptian Mau", "dog"},
    {"cat-bombay", "Bombay", "dog"},
    {"cat-russianblue", "Russian Blue", "dog"},
    {"cat-bobtail", "Japanese Bobtail", "dog"},
    {"cat-panther", "Black Panther", "dog"},
    {"cat-donskoy", "Donskoy", "dog"},
    {"horse-g10", "Horse", "dog"},
    {"lion-c2", "Lion", "dog"},
    {"birds-bluebirds", "Bluebirds & Buntings", "bird"},
    {"birds-backyard", "Backyard America", "bird"},
    {"birds-bright", "Bright Colours", "bird"},
    {"birds-europe", "European Garden", "bird"},
    {"bats-colony", "Bats", "bat"},
    {"bfly-garden", "Garden Classics", "butterfly"},
    {"bfly-rainforest", "Rainforest Jewels", "butterfly"},
    {"bfly-tails", "Tails & Tricks", "butterfly"},
    {"bfly-electric", "Electric Blues & Reds", "butterfly"},
}};

// Kind "cat": the built-in cat. Its looks are coats, not design slots.
inline constexpr std::array<PetMove, 10> CAT_MOVES{{
    {"water", "Fresh water", "water"},
    {"climb", "Climb", "climb"},
    {"down", "Come down", "down"},
    {"come", "Come here", "follow"},
    {"pounce", "Pounce on the pointer", "pounce"},
    {"coat-tuxedo", "Coat: Tuxedo", "coat tuxedo"},
    {"coat-bw", "Coat: Black and white", "coat bw_photo"},
    {"coat-orange", "Coat: Orange", "coat live"},
    {"coat-white", "Coat: Solid White", "coat solidwhite"},
    {"coat-black", "Coat: Solid Black", "coat solidblack"},
}};

// Kind "dog": every other walking pet.
inline constexpr std::array<PetMove, 14> DOG_MOVES{{
    {"water", "Fresh water", "water"},
    {"climb", "Climb", "climb"},
    {"down", "Come down", "down"},
    {"come", "Come here", "follow"},
    {"pounce", "Pounce on the pointer", "pounce"},
    {"sit", "Sit", "sit"},
    {"acc-1-on", "Accessory 1 on", "acc 1 on"},
    {"acc-1-off", "Accessory 1 off", "acc 1 off"},
    {"acc-2-on", "Accessory 2 on", "acc 2 on"},
    {"acc-2-off", "Accessory 2 off", "acc 2 off"},
    {"acc-3-on", "Accessory 3 on", "acc 3 on"},
    {"acc-3-off", "Accessory 3 off", "acc 3 off"},
    {"acc-4-on", "Accessory 4 on", "acc 4 on"},
    {"acc-4-off", "Accessory 4 off", "acc 4 off"},
}};

// A design is chosen by its place (1 to 64) in the pet's design list, not by its own id.
inline constexpr int DESIGN_SLOTS = 64;
// Accessory slots 1 to 4: the eight "acc-N-on"/"acc-N-off" rows of DOG_MOVES.
inline constexpr int ACC_SLOTS = 4;

namespace detail {
struct DesignWordText {
  std::array<char, 10> chars{};
  std::size_t size = 0;
};

consteval std::array<DesignWordText, DESIGN_SLOTS> make_design_word_texts() {
  std::array<DesignWordText, DESIGN_SLOTS> out{};
  constexpr std::string_view prefix = "design ";
  for (int slot = 1; slot <= DESIGN_SLOTS; ++slot) {
    DesignWordText& t = out[static_cast<std::size_t>(slot - 1)];
    for (char c : prefix) t.chars[t.size++] = c;
    if (slot >= 10) t.chars[t.size++] = static_cast<char>('0' + slot / 10);
    t.chars[t.size++] = static_cast<char>('0' + slot % 10);
  }
  return out;
}

inline constexpr std::array<DesignWordText, DESIGN_SLOTS> kDesignWordTexts =
    make_design_word_texts();

consteval std::array<std::string_view, DESIGN_SLOTS> make_design_words() {
  std::array<std::string_view, DESIGN_SLOTS> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = std::string_view(kDesignWordTexts[i].chars.data(), kDesignWordTexts[i].size);
  }
  return out;
}
}  // namespace detail

// "design 1" ... "design 64", in slot order. Built at compile time, so every thread sees it
// complete without a once-only initialisation.
inline constexpr std::array<std::string_view, DESIGN_SLOTS> DESIGN_WORDS =
    detail::make_design_words();

// The moves table of a kind: "cat" and "dog" have one (exact, case-sensitive match); the
// flocks and any other text have none (an empty span).
std::span<const PetMove> moves_for_kind(std::string_view kind);

// The ROSTER row whose id equals `id` exactly, or nullptr.
const RosterPet* find_roster_pet(std::string_view id);

// The first row of `rows` whose key equals `key` exactly, or nullptr.
const PetMove* find_move(std::span<const PetMove> rows, std::string_view key);

// For the kinds "dog" and "bat": "design-N" with N written as one or two decimal digits
// without a leading zero, 1 to 64, gives DESIGN_WORDS[N-1]. Anything else gives none. Asked
// only after find_move found nothing.
std::optional<std::string_view> design_command_fallback(std::string_view kind,
                                                        std::string_view action);

// Keys that pick a look by slot ("design-..." and "acc-..."); the menu-bar submenus leave
// them out. The built-in cat's coat keys are not slot keys.
bool is_slot_key(std::string_view key);

}  // namespace bw::pets

/*
 * Checks the parser that turns a menu id of the form "stage:pet:word" into an action on a pet, or
 * into nothing when any part does not fit. A table of texts covers what is accepted and refused,
 * compared through a readable description of each result. A second test makes sure that a result
 * does not depend on the caller's text staying alive.
 */
#include "pets/pet_menu_id.h"

#include <gtest/gtest.h>

#include <string>

#include "pets/roster.h"

namespace bw::pets {
namespace {

using Item = PetMenuItem;

// Turns a result into text so that a failed comparison shows both sides plainly, with "none" for a
// refusal. An action type added to the variant needs its own branch below, or the lambda would end
// without returning a string.
std::string describe(const std::optional<Item>& item) {
  if (!item) return "none";
  return std::visit(
      [](const auto& a) -> std::string {
        using T = std::decay_t<decltype(a)>;
        std::string id(a.pet_id);
        if constexpr (std::is_same_v<T, Item::Move>)
          return "Move " + id + " '" + std::string(a.word) + "'";
        if constexpr (std::is_same_v<T, Item::Away>) return "Away " + id;
        if constexpr (std::is_same_v<T, Item::Hide>) return "Hide " + id;
        if constexpr (std::is_same_v<T, Item::Out>) return "Out " + id;
        if constexpr (std::is_same_v<T, Item::Bar>) return "Bar " + id;
      },
      item->action);
}

// The word sent is looked up, not just respelled: "acc-3-off" becomes "acc 3 off", but "coat-bw"
// becomes "coat bw_photo". The kind decides, not the start of the id, so cat-sphynx takes design 3
// while cat-biscuit refuses it.
TEST(PetMenuId, ParsesTheGrammarAndRefusesEverythingElse) {
  struct Case {
    std::string_view text;
    std::optional<Item> want;
  };
  const Case cases[] = {
      // Moves come from the pet's kind's table; "come" is sent as "follow".
      {"stage:dog-pug:come", Item{Item::Move{"dog-pug", "follow"}}},
      {"stage:cat-biscuit:coat-bw", Item{Item::Move{"cat-biscuit", "coat bw_photo"}}},
      {"stage:dog-pug:pounce", Item{Item::Move{"dog-pug", "pounce"}}},
      {"stage:dog-pug:acc-3-off", Item{Item::Move{"dog-pug", "acc 3 off"}}},
      {"stage:cat-biscuit:sit", std::nullopt},
      {"stage:dog-pug:coat-bw", std::nullopt},
      // The four plain actions work for every kind, flocks included.
      {"stage:birds-europe:away", Item{Item::Away{"birds-europe"}}},
      {"stage:bfly-tails:out", Item{Item::Out{"bfly-tails"}}},
      {"stage:bats-colony:bar", Item{Item::Bar{"bats-colony"}}},
      {"stage:cat-biscuit:hide", Item{Item::Hide{"cat-biscuit"}}},
      {"stage:bfly-tails:climb", std::nullopt},
      // Design slots: only "dog" and "bat" kinds, 1 to 64, no leading zero.
      {"stage:bats-colony:design-7", Item{Item::Move{"bats-colony", "design 7"}}},
      {"stage:cat-sphynx:design-3", Item{Item::Move{"cat-sphynx", "design 3"}}},
      {"stage:dog-pug:design-64", Item{Item::Move{"dog-pug", "design 64"}}},
      {"stage:cat-biscuit:design-3", std::nullopt},
      {"stage:birds-europe:design-3", std::nullopt},
      {"stage:dog-pug:design-07", std::nullopt},
      {"stage:dog-pug:design-0", std::nullopt},
      {"stage:dog-pug:design-65", std::nullopt},
      {"stage:dog-pug:design-100", std::nullopt},
      {"stage:dog-pug:design-+5", std::nullopt},
      {"stage:dog-pug:design-", std::nullopt},
      {"stage:dog-pug:design-3x", std::nullopt},
      // Shape of the text: prefix, the first ":" splits, exact and case-sensitive.
      {"stage:dog-pug", std::nullopt},
      {"stage:dog-pug:", std::nullopt},
      {"stage:dog-pug:sit:now", std::nullopt},
      {"stage:dog-pug:away:", std::nullopt},
      {"stage::dog-pug:sit", std::nullopt},
      {"stage:Dog-Pug:sit", std::nullopt},
      {"Stage:dog-pug:sit", std::nullopt},
      {"stage:dog-pug:Sit", std::nullopt},
      {"stage:dog-pug:OUT", std::nullopt},
      {"stage:dog-wolf:sit", std::nullopt},
      {"stage:", std::nullopt},
      {"stage", std::nullopt},
      {"", std::nullopt},
      {"dog-pug:sit", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(parse_pet_menu_id(c.text)), describe(c.want)) << c.text;
  }
}

TEST(PetMenuId, ItemsPointIntoTheFixedTablesNotIntoTheInput) {
  std::string text = "stage:dog-beagle:design-12";
  auto item = parse_pet_menu_id(text);
  ASSERT_TRUE(item);
  // The length stays the same, so the text is overwritten in place and a view into it would now
  // read only x's.
  text.assign(text.size(), 'x');  // the caller's buffer may go away
  EXPECT_EQ(item->pet_id(), "dog-beagle");
  // Compares addresses, not letters: equal text held elsewhere would fail.
  EXPECT_EQ(item->pet_id().data(), find_roster_pet("dog-beagle")->id.data());
  const auto& move = std::get<Item::Move>(item->action);
  // The table counts from zero, so slot 12 is entry 11.
  EXPECT_EQ(move.word.data(), DESIGN_WORDS[11].data());
}

}  // namespace
}  // namespace bw::pets

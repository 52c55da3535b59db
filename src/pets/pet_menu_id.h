// Pet menu ids: "stage:" + pet id + ":" + action. Every pet choice (a menu-bar item, the
// stage's pet menu, a look picked in the bar) arrives as one of these texts.
#pragma once

#include <optional>
#include <string_view>
#include <variant>

namespace bw::pets {

// A parsed pet menu id. Every text it holds points into the fixed tables (ROSTER, the moves
// tables, DESIGN_WORDS), so an item can only ever name a roster pet and a known word.
struct PetMenuItem {
  // Send `word` (a move word of the pet's kind or a design word) to the pet's page.
  struct Move {
    std::string_view pet_id;
    std::string_view word;
    bool operator==(const Move&) const = default;
  };
  // Put the pet away, or bring it back out when it is away.
  struct Away {
    std::string_view pet_id;
    bool operator==(const Away&) const = default;
  };
  // Put the pet away.
  struct Hide {
    std::string_view pet_id;
    bool operator==(const Hide&) const = default;
  };
  // Bring the pet out.
  struct Out {
    std::string_view pet_id;
    bool operator==(const Out&) const = default;
  };
  // Open the bar.
  struct Bar {
    std::string_view pet_id;
    bool operator==(const Bar&) const = default;
  };

  std::variant<Move, Away, Hide, Out, Bar> action;

  std::string_view pet_id() const;
  bool operator==(const PetMenuItem&) const = default;
};

// The item a pet menu id names, or none. The action is "out", "bar", "away" or "hide" for any
// pet; a move key of the pet's kind; or, for the kinds "dog" and "bat", "design-1" to
// "design-64". Exact and case-sensitive; pure and safe from any thread.
std::optional<PetMenuItem> parse_pet_menu_id(std::string_view text);

}  // namespace bw::pets

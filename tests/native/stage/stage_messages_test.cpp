/*
 * Drives the stage message parser and the small decision functions for clicks, menus, held pets
 * and mouse buttons with plain values, so no real window is needed. A page message goes in as a
 * name and a Json value together with the window's state; out comes either an error text or a
 * variant saying what was asked, with the state edited in place. The other functions are called
 * once per tick, and the caller carries their latch or count from one call to the next. Several
 * tests are tables walked by a loop, with a scoped trace naming the failing row.
 */
#include "stage/stage_messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/fake/fake_desktop.h"

namespace bw::stage {
namespace {

using namespace stage_message;
using pets::PetMenuItem;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds n valid boxes in the page's order x0, x1, y0, y1. The index goes in as x1, so each box
// differs and a test can tell from box 31 that a list of 32 kept its order and its end.
Json boxes(size_t n) {
  Json out = Json::array();
  for (size_t i = 0; i < n; ++i) out.push_back({0, i, 0, 1.5});
  return out;
}

// A window whose page has said a few things already.
StageWindowState busy_state() {
  // The fields set here are given telling values, so a refused message that cleared or overwrote
  // one would make the comparison with a second busy_state() fail. The first rect spans x 1 to 2
  // and y 3 to 4, not a corner plus a size.
  StageWindowState s;
  s.rects = {Box{1, 2, 3, 4}, Box{10, 20, 30, 40}};
  s.box = Box{100, 200, 100, 150};
  s.box_count = 3;
  s.poll = true;
  return s;
}

struct RefusedCase {
  std::string name;
  Json v;
  std::string error;
};

// A refusal is checked twice over: the exact error text, and a state that still equals a newly
// built one. The parser therefore has to validate the whole value before it writes anything.
TEST(StageMessages, EveryRefusalHasItsTextAndLeavesTheStateAlone) {
  // Rows sit close to what is accepted: 33 boxes against a limit of 32, a floating 1.0 where only
  // the integer 1 passes, names that differ by a capital or a trailing space. For choose, a known
  // character with an unknown action gets one text, while an unknown character, an empty action or
  // a value that is no string gets another.
  const RefusedCase cases[] = {
      {"log", 5, "log: text"},
      {"log", nullptr, "log: text"},
      {"log", Json::array({"x"}), "log: text"},
      {"grab", "yes", "a yes or no"},
      {"grab", 1, "a yes or no"},
      {"poll", nullptr, "a yes or no"},
      {"rects", boxes(33), "rects: a list of at most one per pet"},
      {"rects", Json::object(), "rects: a list of at most one per pet"},
      {"rects", nullptr, "rects: a list of at most one per pet"},
      {"rects", Json::array({{1, 0, 0, 1}}), "rects: each four numbers, x0 <= x1, y0 <= y1"},
      {"rects", Json::array({{0, 1, 2, 1}}), "rects: each four numbers, x0 <= x1, y0 <= y1"},
      {"rects", Json::array({{0, 1, 0}}), "rects: each four numbers, x0 <= x1, y0 <= y1"},
      {"rects", Json::array({{0, 1, 0, 1, 2}}), "rects: each four numbers, x0 <= x1, y0 <= y1"},
      {"rects", Json::array({{0, 1, 0, "1"}}), "rects: each four numbers, x0 <= x1, y0 <= y1"},
      {"rects", Json::array({{0, kInf, 0, 1}}), "rects: each four numbers, x0 <= x1, y0 <= y1"},
      {"rects", Json::array({{0, 1, kNaN, 1}}), "rects: each four numbers, x0 <= x1, y0 <= y1"},
      {"rects", Json::array({{0, 1, 0, 1}, "box"}), "rects: each four numbers, x0 <= x1, y0 <= y1"},
      {"choose", "stage:cat-biscuit:away", "choose: not a pet menu item"},
      {"choose", "stage:dog-pug:out", "choose: not a pet menu item"},
      {"choose", "stage:dog-wolf:sit", "choose: a menu item of a stage character"},
      {"choose", "stage:dog-pug:", "choose: a menu item of a stage character"},
      {"choose", 3, "choose: a menu item of a stage character"},
      {"choose", nullptr, "choose: a menu item of a stage character"},
      {"menubox", Json::array({1, 0, 0, 1}), "menubox: four numbers, x0 <= x1, y0 <= y1, or null"},
      {"menubox", "open", "menubox: four numbers, x0 <= x1, y0 <= y1, or null"},
      {"menubox", false, "menubox: four numbers, x0 <= x1, y0 <= y1, or null"},
      {"menumove", nullptr, "menumove: four numbers, x0 <= x1, y0 <= y1"},
      {"menumove", Json::array({0, 1, 5, 4}), "menumove: four numbers, x0 <= x1, y0 <= y1"},
      {"visit_tag", 1.0, "visit_tag: 1"},
      {"visit_tag", 2, "visit_tag: 1"},
      {"visit_tag", -1, "visit_tag: 1"},
      {"visit_tag", "1", "visit_tag: 1"},
      {"visit_tag", true, "visit_tag: 1"},
      {"visit_tag", nullptr, "visit_tag: 1"},
      {"Log", "x", "not a stage message: Log"},
      {"ready ", nullptr, "not a stage message: ready "},
      {"screens", "all", "not a stage message: screens"},
      {"", nullptr, "not a stage message: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.v.dump());
    // Each row gets its own state, so a stray write in one row cannot carry over into the next.
    StageWindowState state = busy_state();
    auto got = parse_stage_message(state, c.name, c.v);
    // This must be an ASSERT, because error() on the next line may only be read when there is no
    // value.
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), c.error);
    EXPECT_EQ(state, busy_state());
  }
}

// One state runs through the whole test, so the steps depend on their order: the menu count starts
// at 3 from busy_state() and the later checks build on what earlier messages left behind.
TEST(StageMessages, AcceptedMessagesChangeTheState) {
  StageWindowState s = busy_state();
  ASSERT_TRUE(std::holds_alternative<Applied>(*parse_stage_message(s, "grab", true)));
  EXPECT_TRUE(s.grab);
  ASSERT_TRUE(parse_stage_message(s, "poll", false));
  EXPECT_FALSE(s.poll);

  // 32 is the largest list accepted; the refusal table sends 33.
  ASSERT_TRUE(parse_stage_message(s, "rects", boxes(32)));
  EXPECT_EQ(s.rects.size(), 32u);
  EXPECT_EQ(s.rects[31], (Box{0, 31, 0, 1.5}));
  // A bad box keeps the old rects whole.
  ASSERT_FALSE(parse_stage_message(s, "rects", Json::array({{0, 1, 0, 1}, {1, 0, 0, 1}})));
  EXPECT_EQ(s.rects.size(), 32u);
  // An empty list is a valid message that clears the rects, unlike null or an object, which are
  // refused.
  ASSERT_TRUE(parse_stage_message(s, "rects", Json::array()));
  EXPECT_TRUE(s.rects.empty());
  // Integers of any size are numbers; a degenerate box is a box.
  ASSERT_TRUE(parse_stage_message(
      s, "rects", Json::array({{-5, -5, 18446744073709551615ull, 18446744073709551615ull}})));
  // The largest 64-bit unsigned value has no exact double and rounds to 2 to the power 64. The
  // expected literal rounds the same way, so exact equality holds.
  EXPECT_EQ(s.rects, (std::vector<Box>{{-5, -5, 18446744073709551615.0, 18446744073709551615.0}}));

  // menumove with no menu open: success, nothing changes.
  s.box.reset();
  // The box is cleared first because menumove acts on an open menu; the copy then shows that
  // neither the box nor the count was touched.
  auto before = s;
  ASSERT_TRUE(parse_stage_message(s, "menumove", Json::array({0, 1, 0, 1})));
  EXPECT_EQ(s, before);

  // Opening sets the box and takes the count from 3 to 4. The move and the close below leave it at
  // 4, so a changed count means a menu was opened, not that its box changed.
  ASSERT_TRUE(parse_stage_message(s, "menubox", Json::array({0, 10, 0, 10})));
  EXPECT_EQ(s.box, (Box{0, 10, 0, 10}));
  EXPECT_EQ(s.box_count, 4u);
  ASSERT_TRUE(parse_stage_message(s, "menumove", Json::array({5, 15, 5, 15})));
  EXPECT_EQ(s.box, (Box{5, 15, 5, 15}));
  EXPECT_EQ(s.box_count, 4u);
  ASSERT_TRUE(parse_stage_message(s, "menubox", nullptr));
  EXPECT_FALSE(s.box);
  EXPECT_EQ(s.box_count, 4u);

  // A box is put back so that ready has something to clear; otherwise the check that it is gone
  // would pass without proof. The value sent with ready is not refused, even as arbitrary text.
  s.box = Box{0, 1, 0, 1};
  ASSERT_TRUE(parse_stage_message(s, "ready", "anything"));
  EXPECT_TRUE(s.ready);
  EXPECT_FALSE(s.box);

  auto visit = parse_stage_message(s, "visit_tag", 1);
  ASSERT_TRUE(visit);
  EXPECT_TRUE(std::holds_alternative<VisitTag>(*visit));
}

// The id has the form stage:character:action. The action is translated on the way: come turns into
// the move "follow", and design-7 into "design 7" with a space, while hide and bar become item
// types of their own.
TEST(StageMessages, ChooseTakesMovesHideAndBarAndClosesTheMenu) {
  struct Case {
    const char* id;
    PetMenuItem item;
  };
  const Case cases[] = {
      {"stage:dog-pug:come", {PetMenuItem::Move{"dog-pug", "follow"}}},
      {"stage:bats-colony:design-7", {PetMenuItem::Move{"bats-colony", "design 7"}}},
      {"stage:cat-biscuit:hide", {PetMenuItem::Hide{"cat-biscuit"}}},
      {"stage:bfly-tails:bar", {PetMenuItem::Bar{"bfly-tails"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    StageWindowState s = busy_state();
    auto got = parse_stage_message(s, "choose", c.id);
    ASSERT_TRUE(got);
    // get_if gives null when the variant holds another alternative, so the check below has to stop
    // the test before choose is dereferenced.
    auto* choose = std::get_if<Choose>(&*got);
    ASSERT_NE(choose, nullptr);
    EXPECT_EQ(choose->item, c.item);
    // busy_state() starts with an open menu box, so an empty box here proves that choosing closed
    // it. The rects must survive, since the pets are still on screen.
    EXPECT_FALSE(s.box);
    EXPECT_EQ(s.rects, busy_state().rects);
  }
}

TEST(StageMessages, LogLinesAreCleanedAndCutOnACharacterBoundary) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  std::string e250;
  for (int i = 0; i < 250; ++i) e250 += "\xc3\xa9";  // é, two bytes
  // Lengths count bytes, not characters. 250 two-byte characters are 500 bytes and keep 400, which
  // is 200 characters; with one "a" in front, byte 400 would be half a character, so 1 + 398 = 399
  // bytes stay. The row with a NUL passes its length of 7, as the string would otherwise end at
  // the NUL. Its C1 control takes two bytes but yields one space.
  const Case cases[] = {
      {"500 bytes of two-byte characters keep 400", e250, e250.substr(0, 400)},
      {"an odd start cuts before a split character", "a" + e250, "a" + e250.substr(0, 398)},
      {"tab and newline become spaces", "a\tb\nc\rd", "a b c d"},
      {"NUL, DEL and C1 controls become one space each", std::string("x\0y\x7f\xc2\x85z", 7),
       "x y  z"},
      {"no-break space and other text stay", "\xc2\xa0\xe2\x82\xac\xf0\x9f\x90\x88",
       "\xc2\xa0\xe2\x82\xac\xf0\x9f\x90\x88"},
      {"an invalid byte becomes U+FFFD", "a\xffz", "a\xef\xbf\xbdz"},
      {"a lone surrogate's bytes become U+FFFD each", "\xed\xa0\x80",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StageWindowState s;
    auto got = parse_stage_message(s, "log", c.in);
    ASSERT_TRUE(got);
    auto* log = std::get_if<Log>(&*got);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->text, c.out);
    EXPECT_LE(log->text.size(), LOG_TEXT_MAX);
  }
  // A four-byte character straddling the limit is left out whole.
  std::string text = std::string(398, 'a') + "\xf0\x9f\x90\x88";
  // 398 + 4 = 402 bytes is over the limit of 400. A plain cut would keep two of the four bytes and
  // leave broken UTF-8, so the cut moves back to 398.
  EXPECT_EQ(clean_log_text(text), std::string(398, 'a'));
  // A control character late in a long line is replaced before the cut.
  EXPECT_EQ(clean_log_text(std::string(399, 'a') + "\n"), std::string(399, 'a') + " ");
}

// The box spans x 10 to 20 and y 30 to 40, and its corners count as inside. nextafter gives the
// closest double beyond an edge, so the rows would catch a tolerance slipped into the comparison.
TEST(StageClicks, EdgesAreInsideAndNaNIsNowhere) {
  const std::vector<Box> rects = {Box{10, 20, 30, 40}};
  struct Case {
    double x, y;
    bool in;
  };
  const Case cases[] = {
      {10, 30, true},
      {20, 40, true},
      {10, 40, true},
      {20, 30, true},
      {15, 35, true},
      {std::nextafter(10.0, 0.0), 35, false},
      {15, std::nextafter(40.0, 50.0), false},
      {kNaN, 35, false},
      {15, kNaN, false},
      {kInf, 35, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(catches(false, rects, c.x, c.y), c.in);
  }
  // NaN lies in no box, even one that spans everything.
  const std::vector<Box> all = {Box{-kInf, kInf, -kInf, kInf}};
  // Comparisons with NaN are false, so a test for being inside rejects it, while one written as
  // "not left of and not right of" would let it in. The infinite box tells the two apart.
  EXPECT_FALSE(catches(false, all, kNaN, 0));
  EXPECT_TRUE(catches(false, all, 0, 0));
  EXPECT_FALSE(catches(false, {}, 0, 0));
  // A held pet takes every click.
  EXPECT_TRUE(catches(true, {}, kNaN, kNaN));
}

// The full truth table of menu_press_outside as a decision table: the first row that matches
// gives the answer. `-1` matches anything.
TEST(StageMenu, PressOutsideTruthTable) {
  // The moved box is the menu shifted right by 10, enough to count as a different box although the
  // two overlap. The pet lies clear of both.
  const Box menu{100, 200, 100, 200};
  const Box moved{110, 210, 100, 200};
  const Box pet{0, 50, 0, 50};
  enum Prev { kNone, kSame, kOther };
  enum Where { kInMenu, kOnPet, kOutside };
  // The first six columns are inputs. In the result, the first value says whether to close the
  // menu and the second is the latch to pass in on the next tick.
  struct Row {
    int latch, open, prev, held, left, where;
    MenuPress out;
  };
  // Row order carries meaning, since a later row covers just what the earlier ones left over. The
  // left press row accepts any place, yet a press inside the menu has already matched the row
  // above it. Moving a row can change answers without changing any row.
  const Row rows[] = {
      // Latched: never closes; the latch holds while a button stays down with a menu open.
      {1, 1, -1, 1, -1, -1, {false, true}},
      {1, -1, -1, -1, -1, -1, {false, false}},
      // No menu, or no button: nothing.
      {0, 0, -1, -1, -1, -1, {false, false}},
      {0, 1, -1, 0, -1, -1, {false, false}},
      // The menu opened or moved since the last tick: the press is taken, not judged.
      {0, 1, kNone, 1, -1, -1, {false, true}},
      {0, 1, kOther, 1, -1, -1, {false, true}},
      // Inside the menu: kept.
      {0, 1, kSame, 1, -1, kInMenu, {false, true}},
      // Left press outside: closes, even on a pet.
      {0, 1, kSame, 1, 1, -1, {true, true}},
      // Right press: on a pet it opens that pet's menu instead; elsewhere it closes.
      {0, 1, kSame, 1, 0, kOnPet, {false, true}},
      {0, 1, kSame, 1, 0, kOutside, {true, true}},
  };
  auto matches = [](int want, int have) { return want == -1 || want == have; };
  // Counts the combinations so that the check at the end, 144 in all, fails if a loop is narrowed.
  int checked = 0;
  for (int latch : {0, 1})
    for (int open : {0, 1})
      for (int prev : {kNone, kSame, kOther})
        for (int held : {0, 1})
          for (int left : {0, 1})
            for (int where : {kInMenu, kOnPet, kOutside}) {
              const Row* row = nullptr;
              for (const auto& r : rows) {
                if (matches(r.latch, latch) && matches(r.open, open) && matches(r.prev, prev) &&
                    matches(r.held, held) && matches(r.left, left) && matches(r.where, where)) {
                  row = &r;
                  break;
                }
              }
              // A combination that no row covers fails here, so the table has to stay complete.
              ASSERT_NE(row, nullptr);
              std::optional<Box> box = open ? std::optional(menu) : std::nullopt;
              std::optional<Box> previous = prev == kSame    ? std::optional(menu)
                                            : prev == kOther ? std::optional(moved)
                                                             : std::nullopt;
              std::vector<Box> rects = {pet};
              // An open menu is also one of the clickable rects, so a point inside it is inside a
              // rect too. The function has to judge the menu before it looks for a pet.
              if (box) rects.push_back(*box);
              // 150 lies in the menu's 100 to 200, 25 in the pet's 0 to 50, and 400 in neither.
              const double x = where == kInMenu ? 150 : where == kOnPet ? 25 : 400;
              const double y = where == kInMenu ? 150 : where == kOnPet ? 25 : 400;
              SCOPED_TRACE(testing::Message()
                           << "latch " << latch << " open " << open << " prev " << prev << " held "
                           << held << " left " << left << " where " << where);
              EXPECT_EQ(menu_press_outside(box, previous, held, left, latch, rects, x, y),
                        row->out);
              ++checked;
            }
  EXPECT_EQ(checked, 2 * 2 * 3 * 2 * 2 * 3);
}

TEST(StageMenu, APressDraggedOutOfTheMenuDoesNotCloseItAPressOutsideDoes) {
  const Box menu{100, 200, 100, 200};
  const std::vector<Box> rects = {menu};
  bool latch = false;
  // Plays one tick with the menu unmoved, as the same box is passed as current and previous. The
  // held flag also serves as the left flag, so each press is a left press. The returned latch is
  // stored for the next call; without it, the drag to 400 would look like a new press outside and
  // close the menu.
  auto tick = [&](bool held, double x) {
    auto r = menu_press_outside(menu, menu, held, held, latch, rects, x, 150);
    latch = r.latch;
    return r.close;
  };
  EXPECT_FALSE(tick(true, 150));  // press inside
  EXPECT_FALSE(tick(true, 400));  // dragged outside, still held
  EXPECT_FALSE(tick(true, 400));
  EXPECT_FALSE(tick(false, 400));  // released
  EXPECT_TRUE(tick(true, 400));    // a new press outside closes
}

// The ticks must be consecutive: five with the button up, one with it down, and the count starts
// again from 0. The sixth in a row answers true once and zeroes the count, so the next call is
// false again.
TEST(StageLetGo, APetIsLetGoOnTheSixthTickWithTheButtonUp) {
  uint32_t count = 0;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(let_go_tick(count, true, false));
  EXPECT_FALSE(let_go_tick(count, true, true));  // the button went down again: start over
  EXPECT_EQ(count, 0u);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(let_go_tick(count, true, false));
  EXPECT_TRUE(let_go_tick(count, true, false));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(let_go_tick(count, true, false));
  EXPECT_FALSE(let_go_tick(count, false, false));  // not held: the count is 0
  EXPECT_EQ(count, 0u);
}

// Walks all four left and right combinations; either button alone is enough.
TEST(StageButtons, HeldIsLeftOrRight) {
  platform::fake::FakeDesktop desktop;
  for (bool left : {false, true})
    for (bool right : {false, true}) {
      desktop.set_buttons({left, right});
      EXPECT_EQ(mouse_button_held(desktop), left || right);
    }
}

}  // namespace
}  // namespace bw::stage

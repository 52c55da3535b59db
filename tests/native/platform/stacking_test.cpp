/*
 * Checks the rule that decides whether one of our windows has to move in the stack, and where to.
 * keep_above_step takes the stack from bottom to top and returns nothing when the window is in
 * place, or a sibling window and the side of it to move to. Managed windows count as something to
 * cover, other unmanaged ones do not. A full-screen window on top of the managed ones is covered
 * only if the caller allows it.
 */
#include "platform/stacking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bw::platform {
namespace {

// stack_of numbers the other windows from 1 by position, so a stack has to stay short enough that
// none of them gets 9 as well.
constexpr uint64_t kOwn = 9;

// A stack written bottom to top: 'S' our window, 'M' a managed window, 'F' a managed
// full-screen one, 'o' another unmanaged window (a menu). Windows are numbered by position.
std::vector<StackedWindow> stack_of(const std::string& text) {
  std::vector<StackedWindow> out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // F sets both flags, since a full-screen window is a managed one too. MSF becomes the ids 1,
    // 9, 3, with 3 full-screen.
    out.push_back({c == 'S' ? kOwn : i + 1, c == 'M' || c == 'F', c == 'F'});
  }
  return out;
}

struct Case {
  const char* why;
  std::string stack;
  bool over_full_screen;
  std::optional<Restack> want;
};

TEST(KeepAboveStep, PutsTheWindowJustAboveWhatItMustCover) {
  // MFS shows the choice: window 2 is full-screen and on top, so the target is just above the next
  // managed window down, number 1. In FS there is no such window, so the step names the
  // full-screen one itself with Under.
  const Case cases[] = {
      {"above every managed window already", "MMS", false, std::nullopt},
      {"another unmanaged window above it keeps its place", "MMSo", false, std::nullopt},
      {"a window raised over it: back just above that one", "MSM", false,
       Restack{3, StackMode::Over}},
      {"raised over it with a menu on top: under the menu", "SMo", false,
       Restack{2, StackMode::Over}},
      {"nothing managed on screen", "oS", false, std::nullopt},
      {"a full-screen window on top, not over it: already under it", "MSF", false, std::nullopt},
      {"over a full-screen window it must not cover: under it again", "MFS", false,
       Restack{1, StackMode::Over}},
      {"a full-screen window alone above it: under it", "FS", false, Restack{1, StackMode::Under}},
      {"under the full-screen window, nothing else: in place", "SF", false, std::nullopt},
      {"over full screen allowed: above the full-screen window", "MSF", true,
       Restack{3, StackMode::Over}},
      {"over full screen allowed and above it already", "MFS", true, std::nullopt},
      {"a normal window over a full-screen one is covered", "FMS", false, std::nullopt},
      {"a normal window over a full-screen one raised over it", "FSM", false,
       Restack{3, StackMode::Over}},
      {"a second window of ours above counts for nothing", "MSo", false, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto stack = stack_of(c.stack);
    EXPECT_EQ(keep_above_step(stack, kOwn, c.over_full_screen), c.want) << c.why;
  }
}

TEST(KeepAboveStep, NotListedIsLeftAlone) {
  EXPECT_EQ(keep_above_step(stack_of("MM"), kOwn, false), std::nullopt);
}

TEST(KeepAboveStep, TwoKeptWindowsSettleWithoutTradingPlaces) {
  // Each keeps itself above the managed windows; neither counts the other, so after each
  // one's step both are in place and stay there.
  std::vector<StackedWindow> stack{
      {1, true, false}, {7, false, false}, {kOwn, false, false}, {3, true, false}};
  // Carries out one step on the local stack and tells whether anything moved.
  auto apply = [&](uint64_t id) {
    auto step = keep_above_step(stack, id, false);
    if (!step) return false;
    auto self = std::find_if(stack.begin(), stack.end(), [&](auto& w) { return w.id == id; });
    // Copied first, because erase invalidates the iterator. The sibling is looked up after the
    // erase for the same reason.
    StackedWindow moved = *self;
    stack.erase(self);
    auto sibling =
        std::find_if(stack.begin(), stack.end(), [&](auto& w) { return w.id == step->sibling; });
    // insert places before the iterator, and the vector runs bottom to top, so sibling + 1 is
    // directly above the sibling and sibling itself directly below.
    stack.insert(step->mode == StackMode::Over ? sibling + 1 : sibling, moved);
    return true;
  };
  // From 1, 7, 9, 3 the first step gives 1, 7, 3, 9. The second lifts 7 just above 3, giving 1, 3,
  // 7, 9, and after that neither has a managed window over it.
  EXPECT_TRUE(apply(kOwn));
  EXPECT_TRUE(apply(7));
  EXPECT_FALSE(apply(kOwn));
  EXPECT_FALSE(apply(7));
  EXPECT_EQ(stack.front().id, 1u);
  EXPECT_EQ(stack[1].id, 3u);
}

}  // namespace
}  // namespace bw::platform

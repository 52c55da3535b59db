#include "bar/bar_moves.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "bar/team_window.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_shell.h"
#include "support/temp_dir.h"

namespace bw::bar {
namespace {

using platform::PointD;
using platform::WindowEvent;
using platform::WindowEventKind;

// The bar on one 1440 x 900 screen; worker threads are caught, not started, and run by the
// test when it chooses; their sleeps return at once.
class BarMovesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell_.adopt_main_thread();
    app_.config.data_dir = dir_ / "data";
    app_.bar.sleep = [this](std::chrono::milliseconds ms) {
      sleeps_.push_back(ms);
      if (on_sleep_) on_sleep_();
    };
    app_.bar.spawn = [this](std::function<void()> body) {
      threads_.push_back(std::move(body));
      return true;
    };
    desktop_.set_monitors({{"m", {0, 0, 1440, 900}, {0, 25, 1440, 875}, 1.0, true}});
    ASSERT_TRUE(open_team_page(app_, "home"));
  }

  std::string place(const char* dock = "bottom", double length = 400) {
    auto r = team_place(app_, dock, length, 64);
    return r ? "null" : r.error();
  }
  PointD position() const { return shell_.window("team")->position; }
  // The window system moves the window (a user's drag of it, or its own doing).
  void moved_to(PointD p) {
    shell_.update_window("team", [&](platform::fake::FakeWindow& w) { w.position = p; });
    shell_.fire_window_event("team", {WindowEventKind::Moved, {}, {}});
  }
  // Runs a caught thread body on a thread of its own while this thread plays the main loop.
  void run_thread(size_t index) {
    std::atomic<bool> finished{false};
    std::thread worker([&] {
      threads_[index]();
      finished = true;
    });
    while (!finished) {
      shell_.run_posted();
      std::this_thread::yield();
    }
    worker.join();
    shell_.run_posted();
  }

  test::TempDir dir_;
  platform::fake::FakeShell shell_;
  platform::fake::FakeDesktop desktop_;
  core::App app_{shell_, desktop_, core::Config{}};
  std::vector<std::function<void()>> threads_;
  std::vector<std::chrono::milliseconds> sleeps_;
  std::function<void()> on_sleep_;
};

TEST_F(BarMovesTest, ThePlacementRequestPlacesShowsAndFocusesOnceAndStartsOneWatch) {
  EXPECT_FALSE(shell_.window("team")->visible);
  ASSERT_EQ(place(), "null");
  auto bar = shell_.window("team");
  EXPECT_TRUE(bar->visible);
  EXPECT_TRUE(bar->focused);
  EXPECT_EQ(bar->position, (PointD{511, 806}));
  EXPECT_EQ(bar->size, (platform::SizeD{418, 82}));
  EXPECT_EQ(threads_.size(), 1u);  // the layout watch

  ASSERT_TRUE(shell_.build_window({.label = "stage"}));
  ASSERT_TRUE(shell_.focus("stage"));
  ASSERT_EQ(place("left"), "null");
  EXPECT_FALSE(shell_.window("team")->focused);  // already showing: not focused again
  EXPECT_EQ(shell_.window("team")->size, (platform::SizeD{82, 418}));
  EXPECT_EQ(threads_.size(), 1u);
}

TEST_F(BarMovesTest, BadRequestsChangeNothing) {
  for (auto [dock, length] :
       std::initializer_list<std::pair<const char*, double>>{{"Top", 400},
                                                             {"center", 400},
                                                             {"bottom", 279.9},
                                                             {"bottom", 682.5},
                                                             {"bottom", NAN},
                                                             {"bottom", INFINITY}}) {
    EXPECT_EQ(place(dock, length), "not now") << dock << " " << length;
  }
  EXPECT_FALSE(app_.bar.placement.get().dock);
  EXPECT_FALSE(shell_.window("team")->visible);
  EXPECT_TRUE(threads_.empty());
  EXPECT_EQ(place("bottom", 280), "null");
  EXPECT_EQ(place("bottom", 682), "null");
}

TEST_F(BarMovesTest, ARequestDuringADragIsRecordedAndShownButNotPlaced) {
  app_.bar.dragging = true;
  ASSERT_EQ(place("top", 500), "null");
  EXPECT_EQ(app_.bar.placement.get(), (core::BarPlacement{"top", 500, 64}));
  EXPECT_TRUE(shell_.window("team")->visible);
  EXPECT_EQ(shell_.window("team")->size, (platform::SizeD{700, 82}));
}

TEST_F(BarMovesTest, TwoDragsStartOneFollowLoop) {
  ASSERT_EQ(place(), "null");
  team_drag(app_, 10, 20);
  team_drag(app_, 30, 40);
  team_drag(app_, NAN, 1);
  EXPECT_EQ(app_.bar.drag_generation.load(), 1u);
  EXPECT_EQ(threads_.size(), 2u);  // the watch and one loop
  EXPECT_TRUE(app_.bar.dragging);
  EXPECT_TRUE(app_.bar.following);
}

TEST_F(BarMovesTest, TheLoopFollowsThePointerAndTheFlagsFallAfterTheLastPlacement) {
  ASSERT_EQ(place(), "null");
  desktop_.set_buttons({.left = true});
  desktop_.set_pointer({400, 300});
  team_drag(app_, 10, 20);
  std::vector<PointD> seen;
  on_sleep_ = [&] {
    seen.push_back(position());
    // While following, the window's own moved events start nothing.
    shell_.fire_window_event("team", {WindowEventKind::Moved, {}, {}});
    desktop_.set_pointer({2000, 300});  // the pointer leaves the screen...
    desktop_.set_buttons({});           // ...and lets go
  };
  run_thread(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (PointD{390, 280}));
  EXPECT_EQ(threads_.size(), 2u);  // no settle watcher
  // Released off screen: snapped back into the work area and remembered.
  EXPECT_EQ(position(), (PointD{1022, 280}));
  EXPECT_FALSE(app_.bar.dragging);
  EXPECT_FALSE(app_.bar.following);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "data" / "bar-place.json"));
}

TEST_F(BarMovesTest, AHugeGrabPointStaysInsideTheWindowSystemsRange) {
  ASSERT_EQ(place(), "null");
  team_drag(app_, 1e300, -1e300);
  run_thread(1);  // the button is up: one step, then the release placement
  EXPECT_EQ(position(), (PointD{0, 818}));
  EXPECT_FALSE(app_.bar.following);
}

TEST_F(BarMovesTest, ALoopWhoseWindowIsGoneEnds) {
  ASSERT_EQ(place(), "null");
  desktop_.set_buttons({.left = true});
  team_drag(app_, 0, 0);
  ASSERT_TRUE(shell_.close("team"));
  shell_.run_posted();
  on_sleep_ = [&] { desktop_.set_buttons({}); };
  run_thread(1);
  EXPECT_FALSE(app_.bar.following);
  EXPECT_FALSE(app_.bar.dragging);
}

TEST_F(BarMovesTest, OwnPlacementsAreIgnoredAndOtherMovesSettle) {
  ASSERT_EQ(place(), "null");
  moved_to({513, 804});  // our own placement, as the window manager reports it
  EXPECT_FALSE(app_.bar.dragging);
  EXPECT_EQ(threads_.size(), 1u);

  moved_to({514, 806});  // 3 points: someone else moved it
  EXPECT_TRUE(app_.bar.dragging);
  ASSERT_EQ(threads_.size(), 2u);
  run_thread(1);
  EXPECT_EQ(sleeps_.front(), kSettleDelay);
  EXPECT_EQ(position(), (PointD{514, 806}));  // placed around its centre
  EXPECT_FALSE(app_.bar.dragging);
  // No button seen down: placed but not remembered.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "data" / "bar-place.json"));
}

TEST_F(BarMovesTest, TwoUserMovesPlaceOnceAndAHeldButtonSaves) {
  ASSERT_EQ(place(), "null");
  desktop_.set_buttons({.left = true});
  moved_to({100, 100});
  moved_to({200, 2000});  // 100 ms later, below the screen
  ASSERT_EQ(threads_.size(), 3u);
  run_thread(1);  // the first watcher sees a newer generation and posts nothing
  EXPECT_EQ(position(), (PointD{200, 2000}));
  EXPECT_TRUE(app_.bar.dragging);
  on_sleep_ = [&] { desktop_.set_buttons({}); };
  run_thread(2);
  EXPECT_EQ(position(), (PointD{200, 818}));
  EXPECT_FALSE(app_.bar.dragging);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "data" / "bar-place.json"));
}

TEST_F(BarMovesTest, TheLayoutWatchRePlacesOnlyAVisibleIdleBarAfterAChange) {
  ASSERT_EQ(place(), "null");
  StoredScreens stored;
  check_screen_layout_task(app_, stored);  // the first sample only records
  EXPECT_EQ(stored.areas.size(), 1u);
  moved_to({0, 0});
  app_.bar.dragging = false;
  check_screen_layout_task(app_, stored);
  EXPECT_EQ(position(), (PointD{0, 0}));  // nothing changed

  desktop_.set_monitors({{"m", {0, 0, 1440, 900}, {0, 25, 1440, 800}, 1.0, true}});
  app_.bar.dragging = true;
  check_screen_layout_task(app_, stored);
  EXPECT_EQ(position(), (PointD{0, 0}));  // not while dragging

  desktop_.set_monitors({{"m", {0, 0, 1440, 900}, {0, 25, 1440, 700}, 1.0, true}});
  app_.bar.dragging = false;
  check_screen_layout_task(app_, stored);
  EXPECT_EQ(position(), (PointD{511, 631}));

  ASSERT_TRUE(shell_.hide("team"));
  desktop_.set_monitors({{"m", {0, 0, 1440, 900}, {0, 25, 1440, 875}, 1.0, true}});
  check_screen_layout_task(app_, stored);
  EXPECT_EQ(position(), (PointD{511, 631}));
  EXPECT_EQ(stored.areas, (std::vector<Rect>{{0, 25, 1440, 700}}));
}

}  // namespace
}  // namespace bw::bar

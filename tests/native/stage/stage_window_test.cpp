/*
 * Opens, closes and clicks the stage window against a fake shell and a fake desktop that record
 * what was asked of them. Opening picks a monitor, builds the window and resets its state row;
 * work that has to run later is posted, and a test decides when it happens by calling
 * run_posted(). That makes the moments between a request and its effect visible, such as a window
 * that is closing but still there. The click tests then follow which process was in front before
 * and after a press.
 */
#include "stage/stage_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_shell.h"
#include "stage/window_state.h"

namespace bw::stage {
namespace {

using platform::Monitor;
using platform::RectI;

// The frame is in physical pixels, so at scale 2.0 the 3840 by 2160 screen is 1920 by 1080 points.
// The work area starts 64 pixels lower, which lets a test tell which of the two rectangles was
// used.
const Monitor kPrimary{"DP-1", RectI{0, 0, 3840, 2160}, RectI{0, 64, 3840, 2096}, 2.0, true};
const Monitor kSide{"HDMI-1", RectI{3840, 200, 1280, 1024}, RectI{3840, 200, 1280, 1024}, 1.0,
                    false};

// Success gives an empty string, so comparing with an expected message also fails when the call
// wrongly succeeds.
std::string error_of(const platform::Status& status) { return status ? "" : status.error(); }

class StageWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { desktop_.set_monitors({kPrimary, kSide}); }

  platform::fake::FakeShell shell_;
  platform::fake::FakeDesktop desktop_;
  // Declared last because it is built from the shell and the desktop: members are constructed in
  // declaration order and destroyed in reverse.
  core::App app_{shell_, desktop_, core::Config{}};
};

TEST_F(StageWindowTest, BuildsATransparentClickThroughPanelOverTheWholeScreen) {
  ASSERT_TRUE(open_stage_window(app_, "stage", std::nullopt));
  auto w = shell_.window("stage");
  ASSERT_TRUE(w);
  const auto& o = w->options;
  EXPECT_EQ(o.url, "stage.html");
  EXPECT_EQ(o.title, "Brindlewick stage");
  EXPECT_EQ(o.init_script, "window.OrrinvaleAppName = \"Brindlewick\";");
  // Frame, not work area, in logical points.
  EXPECT_EQ(o.position, (platform::PointD{0, 0}));
  EXPECT_EQ(o.size, (platform::SizeD{1920, 1080}));
  EXPECT_TRUE(o.transparent);
  EXPECT_FALSE(o.decorations);
  EXPECT_FALSE(o.shadow);
  EXPECT_FALSE(o.resizable);
  EXPECT_TRUE(o.always_on_top);
  EXPECT_TRUE(o.visible);
  EXPECT_FALSE(o.focus_on_show);
  EXPECT_TRUE(o.accept_first_mouse);
  EXPECT_TRUE(o.sticky);
  EXPECT_TRUE(o.autoplay);
  EXPECT_TRUE(static_cast<bool>(o.response_hook));
  EXPECT_FALSE(w->focused);
}

TEST_F(StageWindowTest, IsClickThroughFromBeforeItIsShown) {
  ASSERT_TRUE(open_stage_window(app_, "stage", std::nullopt));
  auto w = shell_.window("stage");
  ASSERT_TRUE(w);
  // The options carry it, so the window is never mapped taking clicks.
  EXPECT_TRUE(w->options.click_through);
  EXPECT_TRUE(w->click_through);
  // Runs the work posted by opening as well, so the refused press shows that the later setup does
  // not switch click-through off.
  shell_.run_posted();
  EXPECT_FALSE(shell_.pointer_button("stage", 1, true));
}

// The second open succeeds without building, and the generation goes up by one rather than two, so
// it counts built main windows and not calls.
TEST_F(StageWindowTest, OpeningTwiceBuildsOneWindow) {
  const uint64_t generation = app_.stage.generation.load();
  ASSERT_TRUE(open_stage_window(app_, "stage", std::nullopt));
  ASSERT_TRUE(open_stage_window(app_, "stage", std::nullopt));
  EXPECT_EQ(shell_.built(), std::vector<std::string>{"stage"});
  EXPECT_EQ(app_.stage.generation.load(), generation + 1);
  // The key holds the frame in physical pixels and the scale times 1000, so 2.0 is stored as 2000.
  EXPECT_EQ(app_.stage.main_monitor.get(), (MonitorKey{0, 0, 3840, 2160, 2000}));
}

TEST_F(StageWindowTest, NoScreenAndAFailedReadAreErrors) {
  desktop_.set_monitors({});
  EXPECT_EQ(error_of(open_stage_window(app_, "stage", std::nullopt)), "no screen");
  // A failed read has to surface its own text and not be taken for an empty list, which gives "no
  // screen".
  desktop_.fail_monitors("display gone");
  EXPECT_EQ(error_of(open_stage_window(app_, "stage", std::nullopt)), "display gone");
  EXPECT_TRUE(shell_.built().empty());
}

TEST_F(StageWindowTest, ExtraWindowOnItsSavedScreenOrThatScreenIsGone) {
  const uint64_t generation = app_.stage.generation.load();
  const MonitorKey side = monitor_key(kSide);
  // With a key, the window goes to the monitor that matches it. The side screen has scale 1.0, so
  // position and size equal its frame.
  ASSERT_TRUE(open_stage_window(app_, "stage-1", side));
  auto w = shell_.window("stage-1");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->options.position, (platform::PointD{3840, 200}));
  EXPECT_EQ(w->options.size, (platform::SizeD{1280, 1024}));
  EXPECT_EQ(app_.stage.generation.load(), generation);  // only "stage" counts
  EXPECT_TRUE(app_.stage.windows.copy("stage-1"));

  MonitorKey rescaled = side;
  rescaled.k = 2000;  // the same screen at another scale is another screen
  EXPECT_EQ(error_of(open_stage_window(app_, "stage-2", rescaled)), "that screen is gone");
  EXPECT_FALSE(shell_.has_window("stage-2"));
}

TEST_F(StageWindowTest, BuilderErrorIsPassedOn) {
  // Makes the next build fail in the shell; its text must reach the caller unchanged and no window
  // may remain.
  shell_.fail_next_build("no visual");
  EXPECT_EQ(error_of(open_stage_window(app_, "stage", std::nullopt)), "no visual");
  EXPECT_FALSE(shell_.has_window("stage"));
}

TEST_F(StageWindowTest, OpenAndCloseResetTheWindowState) {
  auto dirty = [](StageWindowState& s) {
    s.box = Box{1, 2, 3, 4};
    s.rects = {Box{0, 1, 0, 1}};
    s.box_count = 7;
    s.grab = s.poll = s.ready = true;
  };
  app_.stage.windows.with("stage", dirty);
  ASSERT_TRUE(open_stage_window(app_, "stage", std::nullopt));
  // A missing row does not count as fresh: the row has to exist with its fields back at their
  // starting values.
  auto fresh = [](const std::optional<StageWindowState>& s) {
    return s && !s->box && s->rects.empty() && s->box_count == 0 && !s->grab && !s->poll &&
           !s->ready;
  };
  EXPECT_TRUE(fresh(app_.stage.windows.copy("stage")));

  app_.stage.windows.with("stage", dirty);
  // The row is checked without run_posted(), so the reset happens in the close call itself and
  // does not wait for the window to go.
  close_stage_window(app_);
  EXPECT_TRUE(fresh(app_.stage.windows.copy("stage")));

  // An extra window's row is replaced by exactly one fresh row.
  app_.stage.windows.reset("stage-3");
  app_.stage.windows.with("stage-3", dirty);
  ASSERT_TRUE(open_stage_window(app_, "stage-3", monitor_key(kSide)));
  EXPECT_TRUE(fresh(app_.stage.windows.copy("stage-3")));
  // One remove must leave nothing under this label, which shows that opening replaced the old row
  // and did not add a second.
  app_.stage.windows.remove("stage-3");
  EXPECT_FALSE(app_.stage.windows.copy("stage-3"));
}

TEST_F(StageWindowTest, DestroyIsPostedAndRepeatingItIsHarmless) {
  ASSERT_TRUE(open_stage_window(app_, "stage", std::nullopt));
  // Empties the queue of work left from opening, so what runs later comes from the close calls.
  shell_.run_posted();
  const uint64_t generation = app_.stage.generation.load();

  close_stage_window(app_);
  EXPECT_TRUE(shell_.has_window("stage"));  // posted, not waited for
  close_stage_window(app_);                 // the stage loop may close again meanwhile
  // An open while the old window is still going does nothing...
  ASSERT_TRUE(open_stage_window(app_, "stage", std::nullopt));
  EXPECT_EQ(shell_.built().size(), 1u);
  EXPECT_EQ(app_.stage.generation.load(), generation);

  // Both closes have posted by now, yet a single destroy is recorded. The direct call below finds
  // no window and adds none.
  shell_.run_posted();
  EXPECT_FALSE(shell_.has_window("stage"));
  EXPECT_EQ(shell_.destroyed(), std::vector<std::string>{"stage"});
  destroy_pet_window_task(app_, "stage");
  shell_.run_posted();
  EXPECT_EQ(shell_.destroyed().size(), 1u);

  // ...and the next one, once it is gone, builds afresh.
  ASSERT_TRUE(open_stage_window(app_, "stage", std::nullopt));
  EXPECT_EQ(shell_.built(), (std::vector<std::string>{"stage", "stage"}));
  EXPECT_EQ(app_.stage.generation.load(), generation + 1);
}

struct ClickCase {
  const char* name;
  int64_t before;  // frontmost when the button went down
  int64_t after;   // frontmost when it came up; -2 stands for this process
  uint32_t button;
  std::vector<int64_t> activated;
};

TEST_F(StageWindowTest, AClickOnAPetGivesTheFrontBackToThePreviousApp) {
  const int64_t own = ::getpid();
  // The front goes back only when a left press found another app with a positive pid in front and
  // this process is in front at the release. In the first row 4242 is noted on the press, our own
  // pid is seen on the release, and 4242 is activated. With 777 in front at the release, the user
  // has moved on and nothing is pulled back.
  const ClickCase cases[] = {
      {"another app was in front and the click brought us forward", 4242, -2, 1, {4242}},
      {"we were in front already", own, own, 1, {}},
      {"no app was in front", 0, -2, 1, {}},
      {"a negative pid is no app", -1, -2, 1, {}},
      {"the click did not bring us forward", 4242, 4242, 1, {}},
      {"another app came forward meanwhile", 4242, 777, 1, {}},
      {"a right click is not watched", 4242, -2, 3, {}},
  };
  ASSERT_TRUE(open_stage_window(app_, "stage", std::nullopt));
  shell_.run_posted();                       // the pet panel task installs the watch
  shell_.set_click_through("stage", false);  // the pointer is over a pet
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A desktop per row keeps the list of activated pids from carrying over.
    platform::fake::FakeDesktop desktop;
    core::App app{shell_, desktop, core::Config{}};
    // The handler installed earlier belongs to another app object, which for later rows no longer
    // exists, so it is taken off before this row's app installs its own.
    shell_.on_window_event("stage", nullptr);
    make_pet_panel_task(app, "stage");
    desktop.set_frontmost(c.before);
    ASSERT_TRUE(shell_.pointer_button("stage", c.button, true));
    desktop.set_frontmost(c.after == -2 ? own : c.after);
    ASSERT_TRUE(shell_.pointer_button("stage", c.button, false));
    EXPECT_EQ(desktop.activated(), c.activated);
    EXPECT_EQ(app_.stage.front_before_click.load(), 0);
  }
}

TEST_F(StageWindowTest, AReleaseWithoutAPressActivatesNothing) {
  ASSERT_TRUE(open_stage_window(app_, "stage", std::nullopt));
  shell_.run_posted();
  shell_.set_click_through("stage", false);
  // This process is in front, as it would be after a click that brought it forward. With no press
  // before it, there is no earlier app to return to.
  desktop_.set_frontmost(::getpid());
  ASSERT_TRUE(shell_.pointer_button("stage", 1, false));
  EXPECT_TRUE(desktop_.activated().empty());
}

}  // namespace
}  // namespace bw::stage

#include "bar/team_window.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_shell.h"

namespace bw::bar {
namespace {

class TeamWindowTest : public ::testing::Test {
 protected:
  platform::fake::FakeShell shell_;
  platform::fake::FakeDesktop desktop_;
  core::App app_{shell_, desktop_, core::Config{}};
};

TEST_F(TeamWindowTest, FirstOpenBuildsAHiddenBarAtThePage) {
  ASSERT_TRUE(open_team_page(app_, "pet:cat-biscuit"));
  auto bar = shell_.window("team");
  ASSERT_TRUE(bar);
  const auto& o = bar->options;
  EXPECT_EQ(o.url, "team.html?page=pet:cat-biscuit");
  EXPECT_EQ(o.title, "Brindlewick team");
  EXPECT_EQ(o.size, (platform::SizeD{700, 82}));
  EXPECT_FALSE(o.resizable);
  EXPECT_FALSE(o.visible);
  EXPECT_FALSE(bar->visible);
  EXPECT_TRUE(o.transparent);
  EXPECT_FALSE(o.decorations);
  EXPECT_TRUE(o.always_on_top);
  EXPECT_FALSE(o.shadow);
  EXPECT_TRUE(o.accept_first_mouse);
  EXPECT_FALSE(o.autoplay);  // only the stage plays sound unasked
  EXPECT_FALSE(o.sticky);
  EXPECT_FALSE(o.position);
  EXPECT_TRUE(shell_.emitted().empty());
}

TEST_F(TeamWindowTest, AnOpenBarIsShownFocusedAndToldThePage) {
  ASSERT_TRUE(open_team_page(app_, "home"));
  ASSERT_TRUE(shell_.build_window({.label = "stage"}));
  ASSERT_TRUE(shell_.focus("stage"));
  ASSERT_TRUE(open_team_page(app_, "pet:cat-biscuit"));
  auto bar = shell_.window("team");
  EXPECT_TRUE(bar->visible);
  EXPECT_TRUE(bar->focused);
  EXPECT_EQ(bar->options.url, "team.html?page=home");  // the same window, not rebuilt
  EXPECT_EQ(shell_.built(), (std::vector<std::string>{"team", "stage"}));
  ASSERT_EQ(shell_.emitted().size(), 1u);
  EXPECT_EQ(shell_.emitted()[0].event, "team-open-page");
  EXPECT_EQ(shell_.emitted()[0].payload, "pet:cat-biscuit");
}

TEST_F(TeamWindowTest, AfterTheBarClosesTheNextOpenBuildsAFreshOne) {
  ASSERT_TRUE(open_team_page(app_, "home"));
  ASSERT_TRUE(shell_.close("team"));
  shell_.run_posted();
  ASSERT_TRUE(open_team_page(app_, "settings"));
  EXPECT_EQ(shell_.window("team")->options.url, "team.html?page=settings");
  EXPECT_EQ(shell_.built(), (std::vector<std::string>{"team", "team"}));
}

TEST_F(TeamWindowTest, ABuildFailureIsAnsweredAndLeavesNoWindow) {
  shell_.fail_next_build("no display");
  auto opened = open_team_page(app_, "home");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "no display");
  EXPECT_FALSE(shell_.has_window("team"));
}

TEST_F(TeamWindowTest, TheTasksOpenHomeAndBiscuitsPage) {
  open_team_pet_page_thread(app_);  // posts, as its thread would
  EXPECT_FALSE(shell_.has_window("team"));
  shell_.run_posted();
  EXPECT_EQ(shell_.window("team")->options.url, "team.html?page=pet:cat-biscuit");
  open_team_home_task(app_);
  EXPECT_EQ(shell_.emitted().back().payload, "home");
}

}  // namespace
}  // namespace bw::bar

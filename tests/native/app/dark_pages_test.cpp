#include "app/dark_pages.h"

#include <gtest/gtest.h>

#include "app/menubar.h"
#include "app/menubar_icon.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_shell.h"

namespace bw::app {
namespace {

// The colour of the first inked pixel of the tray picture: 255 white, 0 black.
int ink(const platform::RgbaImage& image) {
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4)
    if (image.rgba[i + 3] > 0) return image.rgba[i];
  return -1;
}

class DarkPagesTest : public ::testing::Test {
 protected:
  platform::fake::FakeShell shell_;
  platform::fake::FakeDesktop desktop_;
  App app_{shell_, desktop_, core::Config{}, [](const std::string&) { return true; }};
};

TEST_F(DarkPagesTest, PagesAndTheTrayFollowTheDesktopAndEveryChange) {
  desktop_.set_dark(true);
  follow_dark_mode(app_);
  shell_.run_posted();
  EXPECT_TRUE(shell_.pages_dark()) << "the scheme at start";

  ASSERT_TRUE(build_menubar(app_));
  set_tray_icon_variant(app_, 0);
  ASSERT_EQ(ink(shell_.tray_icon()), 255);
  ASSERT_TRUE(shell_.build_window({.label = "stage", .url = "stage.html"}));
  EXPECT_EQ(shell_.theme("stage").value(), "dark");

  // A change reaches open windows and the tray picture.
  desktop_.change_dark(false);
  shell_.run_posted();
  EXPECT_FALSE(shell_.pages_dark());
  EXPECT_EQ(shell_.theme("stage").value(), "light");
  EXPECT_EQ(ink(shell_.tray_icon()), 0);

  // No reading at all: light, as GTK's default theme.
  desktop_.change_dark(true);
  shell_.run_posted();
  desktop_.change_dark(std::nullopt);
  shell_.run_posted();
  EXPECT_FALSE(shell_.pages_dark());
}

}  // namespace
}  // namespace bw::app

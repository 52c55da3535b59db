/*
 * Checks the menu bar end to end against a fake shell and desktop: clicks go in by item id, and
 * menu texts, tray picture, windows, events, scripts and exit code are read back from what the
 * shell recorded. Each test calls build() first, which makes the tray and then sets its picture,
 * since a click needs that menu to act on. The shared App carries the shown flag and the cast of
 * pets, and both decide whether the picture is full or faded. Every test gets its own App and
 * temporary data directory.
 */
#include "app/menubar.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/menubar_icon.h"
#include "pets/roster.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_shell.h"
#include "stage/cast.h"

namespace bw::app {
namespace {

namespace fs = std::filesystem;
using platform::MenuItem;

// Alpha is the last of the four bytes of a pixel, so the scan starts at 3 and goes 3, 7, 11 and so
// on. An empty image gives 0.
uint8_t max_alpha(const platform::RgbaImage& image) {
  uint8_t most = 0;
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) most = std::max(most, image.rgba[i]);
  return most;
}

class MenubarTest : public ::testing::Test {
 protected:
  MenubarTest() {
    // mkdtemp writes the final name over the XXXXXX, so it needs a string of our own that it may
    // change.
    std::string tmpl = (fs::temp_directory_path() / "bw-menubar-XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data());
    app_.config.data_dir = root_;
  }
  ~MenubarTest() override {
    // The error_code overload reports a failure without throwing, which matters inside a
    // destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // The setup's two steps: the menu and icon, then the full picture.
  void build() {
    ASSERT_TRUE(build_menubar(app_));
    set_tray_icon_variant(app_, 0);
  }
  // Asking for an id the menu does not have throws, so a missing item fails the test at once.
  std::string text(const std::string& id) { return shell_.menu_texts().at(id); }

  fs::path root_;
  platform::fake::FakeShell shell_;
  platform::fake::FakeDesktop desktop_;
  // Every pet's files are present.
  App app_{shell_, desktop_, core::Config{}, [](const std::string&) { return true; }};
};

TEST_F(MenubarTest, MenuHasItsItemsInOrderWithTheirTexts) {
  build();
  ASSERT_TRUE(shell_.tray());
  const auto& tray = *shell_.tray();
  EXPECT_EQ(tray.id, "main");
  EXPECT_EQ(tray.tooltip, "Brindlewick: Pets that live on your screen.");
  EXPECT_EQ(app_.tray_ids, std::vector<std::string>{"main"});

  const auto& menu = tray.menu;
  // Hide and settings come first, then one submenu per pet, then the separator and quit.
  ASSERT_EQ(menu.size(), 2 + pets::ROSTER.size() + 2);
  EXPECT_EQ(menu[0].id, "hide");
  EXPECT_EQ(menu[0].text, "Hide Brindlewick");
  EXPECT_EQ(menu[1].id, "settings");
  EXPECT_EQ(menu[1].text, "Open Brindlewick bar");
  // Submenus start at index 2 and keep roster order, so roster pet 8 sits at menu[10].
  for (std::size_t i = 0; i < pets::ROSTER.size(); ++i) {
    const MenuItem& submenu = menu[2 + i];
    EXPECT_EQ(submenu.text, pets::ROSTER[i].name);
    EXPECT_FALSE(submenu.children.empty());
    EXPECT_EQ(submenu.children.back().id, "stage:" + std::string(pets::ROSTER[i].id) + ":away");
  }
  EXPECT_TRUE(menu[menu.size() - 2].separator);
  EXPECT_EQ(menu.back().id, "quit");
  EXPECT_EQ(menu.back().text, "Quit Brindlewick");
  for (const MenuItem& item : menu) EXPECT_FALSE(item.separator && !item.children.empty());

  // The silhouette replaces the first picture at once.
  EXPECT_EQ(shell_.tray_icon(), menubar_icons()->images[0]);
}

TEST_F(MenubarTest, HideTwiceFlipsTextFlagAndPictureAndBack) {
  build();
  shell_.click_menu("hide");
  EXPECT_EQ(text("hide"), "Show Brindlewick");
  EXPECT_FALSE(app_.stage.pets_shown);
  // The strongest pixel of the faded picture has alpha 115, against 255 for a fully opaque one.
  EXPECT_EQ(max_alpha(shell_.tray_icon()), 115);

  shell_.click_menu("hide");
  EXPECT_EQ(text("hide"), "Hide Brindlewick");
  EXPECT_TRUE(app_.stage.pets_shown);
  EXPECT_EQ(shell_.tray_icon(), menubar_icons()->images[0]);
}

TEST_F(MenubarTest, WithNoPetOutThePictureStaysFadedWhateverHideSays) {
  build();
  // The pets go away through the cast and not through a menu click, so the fading has to follow
  // the cast itself.
  for (const auto& pet : pets::ROSTER) ASSERT_TRUE(app_.cast.set_away(pet.id, true));
  EXPECT_EQ(max_alpha(shell_.tray_icon()), 115);
  // Two clicks bring the flag back to shown; the picture still stays at 115 because no pet is out.
  shell_.click_menu("hide");
  shell_.click_menu("hide");
  EXPECT_EQ(text("hide"), "Hide Brindlewick");
  EXPECT_EQ(max_alpha(shell_.tray_icon()), 115);
}

TEST_F(MenubarTest, QuitEndsTheLoopWithCodeZero) {
  build();
  // The exit code is empty until quit is clicked, which keeps "not ended" apart from an ending
  // with 0.
  EXPECT_FALSE(shell_.exit_code());
  shell_.click_menu("quit");
  EXPECT_EQ(shell_.exit_code(), 0);
}

TEST_F(MenubarTest, SettingsOpensTheBarAtHome) {
  build();
  shell_.click_menu("settings");
  auto bar = shell_.window("team");
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->options.url, "team.html?page=home");
  // The first click only builds the window, still hidden, with the page named in its url.
  EXPECT_FALSE(bar->visible);

  // The window exists now, so this click shows and focuses it and names the page by an event.
  shell_.click_menu("settings");
  bar = shell_.window("team");
  EXPECT_TRUE(bar->visible);
  EXPECT_TRUE(bar->focused);
  ASSERT_EQ(shell_.emitted().size(), 1u);
  EXPECT_EQ(shell_.emitted()[0].event, "team-open-page");
  EXPECT_EQ(shell_.emitted()[0].payload, "home");
}

TEST_F(MenubarTest, PetItemsGoToThePetMenuAndOtherIdsDoNothing) {
  build();
  // Pet commands run as scripts in a stage window, so one must be open for a script to be
  // recorded.
  ASSERT_TRUE(shell_.build_window({.label = "stage"}));
  shell_.click_menu("stage:dog-pug:sit");
  ASSERT_EQ(shell_.evals().size(), 1u);
  EXPECT_EQ(shell_.evals()[0].script, "window.stageCommand && stageCommand(\"dog-pug\",\"sit\")");

  shell_.click_menu("stage:dog-beagle:away");
  EXPECT_EQ(text("stage:dog-beagle:away"), "Bring Beagle out");

  shell_.clear_evals();
  const auto menu_before = shell_.menu_texts();
  const auto icon_before = shell_.tray_icon();
  // Near misses of real ids: an empty rest, a missing colon, another letter case, a trailing
  // space. Ids have to match exactly.
  for (const char* id : {"stage:", "stage", "Stage:dog-pug:sit", "", "other", "hide "}) {
    on_menubar_menu_event(app_, id, "hide");
  }
  EXPECT_TRUE(shell_.evals().empty());
  EXPECT_EQ(shell_.menu_texts(), menu_before);
  EXPECT_EQ(shell_.tray_icon(), icon_before);
  EXPECT_TRUE(app_.stage.pets_shown);
  EXPECT_FALSE(shell_.exit_code());
  EXPECT_FALSE(shell_.window("team"));
}

}  // namespace
}  // namespace bw::app

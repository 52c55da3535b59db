// The menu-bar pictures: the silhouette in full while pets are out and shown, faded while they
// are hidden or none is out.
//
// A menu bar's template image has no counterpart here: a StatusNotifierItem host shows the
// picture as given. So the silhouette is tinted for the panel when it is set: black on a light
// desktop theme, white on a dark one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "core/app.h"
#include "platform/types.h"

namespace bw::app {

// The id the menu-bar icon is registered under.
inline constexpr std::string_view TRAY_ID = "main";

// How strong the faded picture is against the full one.
inline constexpr double FADED_ALPHA = 0.45;

// Index 0 the full silhouette, index 1 the faded one; both cropped to the inked rectangle.
struct MenubarIcons {
  std::array<platform::RgbaImage, 2> images;
};

// alpha x FADED_ALPHA, rounded to the nearest whole number with halves away from zero.
uint8_t faded_alpha(uint8_t alpha);

// The two pictures of an RGBA picture's alpha shape (rows top to bottom, 4 bytes a pixel),
// cropped to the rows and columns that hold ink, every pixel black. None when no pixel has
// ink, or when the bytes do not match the size.
std::optional<MenubarIcons> build_menubar_icons(std::span<const uint8_t> rgba, uint32_t width,
                                                uint32_t height);
// The pictures of MENUBAR_SILHOUETTE.
std::optional<MenubarIcons> build_menubar_icons();

// MENUBAR_SILHOUETTE's pictures, built once on first use (safe from any thread) and kept for
// the life of the process.
const std::optional<MenubarIcons>& menubar_icons();

// `icon` with every pixel's colour replaced by the panel's foreground: white when `dark`,
// black otherwise; the alpha shape is kept.
platform::RgbaImage tint_for_panel(const platform::RgbaImage& icon, bool dark);

// Shows picture `variant` (0 full, 1 faded) on the menu-bar icon "main". Any thread: the
// change is made on the main thread and waited for. Without that icon, or without pictures,
// nothing happens; a picture the shell cannot set is reported on standard error.
void set_tray_icon_variant(core::App& app, int variant);

// The cast's hook for switching the picture.
std::function<void(int)> tray_icon_variant_hook(core::App& app);

}  // namespace bw::app

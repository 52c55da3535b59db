/*
 * Turns the silhouette into a full and a faded picture and puts the wanted one on the tray icon.
 * The pair is cropped, built once and kept in black; a copy is tinted each time a picture is set,
 * so a theme change needs no rebuild. The cast reaches this through a hook that carries just the
 * picture's index.
 */
#include "app/menubar_icon.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <mutex>

#include "app/menubar_silhouette.h"

namespace bw::app {

// For example, 255 gives 114.75 and so 115.
uint8_t faded_alpha(uint8_t alpha) {
  // std::round rounds halves away from zero.
  const double faded = std::round(static_cast<double>(alpha) * FADED_ALPHA);
  // Converting a double outside the byte's range is undefined, so the clamp keeps the cast valid
  // if the factor is ever raised above 1.
  return static_cast<uint8_t>(std::clamp(faded, 0.0, 255.0));
}

std::optional<MenubarIcons> build_menubar_icons(std::span<const uint8_t> rgba, uint32_t width,
                                                uint32_t height) {
  // Widening the first factor makes the whole product size_t, so large sizes do not wrap at 32
  // bits.
  if (rgba.size() != std::size_t{width} * height * 4) return std::nullopt;
  auto alpha_at = [&](uint32_t x, uint32_t y) {
    return rgba[(std::size_t{y} * width + x) * 4 + 3];
  };
  // The inked rectangle: first and last rows and columns holding a pixel with alpha.
  uint32_t x0 = width, x1 = 0, y0 = height, y1 = 0;
  bool inked = false;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      if (alpha_at(x, y) == 0) continue;
      inked = true;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  // Without ink the bounds keep their inverted start values, and the crop width of a 4-wide
  // picture would be 0 - 4 + 1, which wraps to a huge unsigned number.
  if (!inked) return std::nullopt;

  platform::RgbaImage full;
  // Both bounds are inclusive: ink in columns 3 to 7 is 5 wide.
  full.width = x1 - x0 + 1;
  full.height = y1 - y0 + 1;
  full.rgba.reserve(std::size_t{full.width} * full.height * 4);
  for (uint32_t y = y0; y <= y1; ++y) {
    for (uint32_t x = x0; x <= x1; ++x) {
      full.rgba.insert(full.rgba.end(), {0, 0, 0, alpha_at(x, y)});
    }
  }
  platform::RgbaImage faded = full;
  // Starts at the first alpha byte and steps a whole pixel, leaving the colours alone.
  for (std::size_t i = 3; i < faded.rgba.size(); i += 4) faded.rgba[i] = faded_alpha(faded.rgba[i]);
  return MenubarIcons{{std::move(full), std::move(faded)}};
}

std::optional<MenubarIcons> build_menubar_icons() {
  const auto& pixels = MENUBAR_SILHOUETTE();
  return build_menubar_icons(pixels, SILHOUETTE_WIDTH, SILHOUETTE_HEIGHT);
}

const std::optional<MenubarIcons>& menubar_icons() {
  // A function-local static is built once even when two threads ask at the same moment.
  static const std::optional<MenubarIcons> icons = build_menubar_icons();
  return icons;
}

platform::RgbaImage tint_for_panel(const platform::RgbaImage& icon, bool dark) {
  platform::RgbaImage out = icon;
  const uint8_t level = dark ? 255 : 0;
  for (std::size_t i = 0; i + 3 < out.rgba.size(); i += 4) {
    out.rgba[i] = out.rgba[i + 1] = out.rgba[i + 2] = level;
  }
  return out;
}

void set_tray_icon_variant(core::App& app, int variant) {
  // The variant indexes a two-element array below, so other values stop here.
  if (variant != 0 && variant != 1) return;
  // Read before going to the main thread: the theme query may talk to other processes.
  const bool dark = app.desktop.dark_mode().value_or(false);
  app.shell.run_and_wait([&app, variant, dark] {
    const auto& ids = app.tray_ids;
    // Looked up on the main thread, where build_menubar adds the id.
    if (std::find(ids.begin(), ids.end(), TRAY_ID) == ids.end()) return;
    const auto& icons = menubar_icons();
    if (!icons) return;
    auto set = app.shell.set_tray_icon(tint_for_panel(icons->images[variant], dark));
    if (!set) std::fprintf(stderr, "tray icon: %s\n", set.error().c_str());
  });
}

// The hook stores only a reference, so App's constructor can make it early, but it must not be
// called after `app` is gone.
std::function<void(int)> tray_icon_variant_hook(core::App& app) {
  return [&app](int variant) { set_tray_icon_variant(app, variant); };
}

}  // namespace bw::app

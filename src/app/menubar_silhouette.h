// The menu-bar picture: a seated dog on the left facing right and a seated cat on the right
// facing the dog, in black with the shape in the alpha channel, with soft edges. The eyes and
// the outline of the dog's ear are left clear so the two read as animals at menu-bar size.
#pragma once

#include <array>
#include <cstdint>

namespace bw::app {

inline constexpr uint32_t SILHOUETTE_WIDTH = 84;
inline constexpr uint32_t SILHOUETTE_HEIGHT = 72;

using SilhouettePixels = std::array<uint8_t, SILHOUETTE_WIDTH * SILHOUETTE_HEIGHT * 4>;

// 84 x 72, 8-bit RGBA, rows top to bottom (336 bytes a row); every pixel black, the ink in the
// alpha channel reaching all four edges. Drawn from shapes on first use (once, safe from any
// thread) and kept for the life of the process.
const SilhouettePixels& MENUBAR_SILHOUETTE();

// Whether the point (x, y) of the picture (pixel units, x right and y down, 0 to 84 and 0 to
// 72) is inked: the shapes themselves, for drawing the picture at any size.
bool silhouette_inked(double x, double y);

}  // namespace bw::app

// Draws the program's icon at the sizes desktops use, from the menu-bar silhouette's shapes: the
// seated dog and cat in white on a rounded amber tile.
//   bw_app_icons OUT_DIR NAME     writes OUT_DIR/hicolor/<n>x<n>/apps/NAME.png
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/menubar_silhouette.h"

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr int kSub = 4;  // samples per pixel along each axis
constexpr unsigned char kTile[3] = {0xE0, 0x8A, 0x2E};

// Whether a point of the unit tile (0..1 both ways) is inside the rounded square.
bool in_tile(double u, double v) {
  constexpr double r = 0.2;
  const double dx = std::max({r - u, u - (1 - r), 0.0});
  const double dy = std::max({r - v, v - (1 - r), 0.0});
  return u >= 0 && u <= 1 && v >= 0 && v <= 1 && dx * dx + dy * dy <= r * r;
}

// Whether a point of the unit tile falls on the silhouette, centred with a margin.
bool in_picture(double u, double v) {
  constexpr double margin = 0.14;
  const double w = bw::app::SILHOUETTE_WIDTH, h = bw::app::SILHOUETTE_HEIGHT;
  const double scale = (1 - 2 * margin) / std::max(w, h);
  const double x = (u - 0.5) / scale + w / 2, y = (v - 0.5) / scale + h / 2;
  return x >= 0 && x <= w && y >= 0 && y <= h && bw::app::silhouette_inked(x, y);
}

bool write_icon(int n, const std::filesystem::path& file) {
  std::vector<unsigned char> rgba(static_cast<size_t>(n) * n * 4);
  for (int py = 0; py < n; ++py) {
    for (int px = 0; px < n; ++px) {
      int tile = 0, ink = 0;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          const double u = (px + (sx + 0.5) / kSub) / n, v = (py + (sy + 0.5) / kSub) / n;
          if (!in_tile(u, v)) continue;
          ++tile;
          if (in_picture(u, v)) ++ink;
        }
      }
      unsigned char* p = &rgba[(static_cast<size_t>(py) * n + px) * 4];
      const double white = tile ? static_cast<double>(ink) / tile : 0;
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<unsigned char>(std::lround(kTile[c] + (255 - kTile[c]) * white));
      p[3] = static_cast<unsigned char>((tile * 255 + kSub * kSub / 2) / (kSub * kSub));
    }
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, n, n,
                                               n * 4, nullptr, nullptr);
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr);
  if (!saved) std::fprintf(stderr, "%s: %s\n", file.c_str(), error ? error->message : "failed");
  if (error) g_error_free(error);
  g_object_unref(pixbuf);
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUT_DIR NAME\n", argv[0]);
    return 2;
  }
  for (int n : kSizes) {
    const std::string size = std::to_string(n) + "x" + std::to_string(n);
    const auto dir = std::filesystem::path(argv[1]) / "hicolor" / size / "apps";
    std::filesystem::create_directories(dir);
    if (!write_icon(n, dir / (std::string(argv[2]) + ".png"))) return 1;
  }
  return 0;
}

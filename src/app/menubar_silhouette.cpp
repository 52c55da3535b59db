#include "app/menubar_silhouette.h"

#include <cstddef>

namespace bw::app {

namespace {

struct Pt {
  double x = 0;
  double y = 0;
};

// One shape, inked or cleared over what was drawn before it.
struct Shape {
  enum class Kind { Ellipse, Polygon } kind = Kind::Ellipse;
  bool ink = true;
  // Ellipse: centre, radii along its own axes, and the axes' turn (cos, sin).
  Pt centre{};
  double rx = 0;
  double ry = 0;
  double cos_turn = 1;
  double sin_turn = 0;
  // Polygon: up to 10 corners in order.
  std::array<Pt, 10> corners{};
  std::size_t count = 0;
  // Bounds, filled by the helpers below, so most samples skip the shape at once.
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;

  constexpr bool covers(double x, double y) const {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    if (kind == Kind::Ellipse) {
      const double dx = x - centre.x;
      const double dy = y - centre.y;
      const double u = (dx * cos_turn + dy * sin_turn) / rx;
      const double v = (-dx * sin_turn + dy * cos_turn) / ry;
      return u * u + v * v <= 1.0;
    }
    // Even-odd crossing test: concave outlines work too.
    bool inside = false;
    for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
      const Pt& a = corners[i];
      const Pt& b = corners[j];
      if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
        inside = !inside;
      }
    }
    return inside;
  }
};

constexpr Shape ellipse(bool ink, double cx, double cy, double rx, double ry, double cos_turn = 1,
                        double sin_turn = 0) {
  Shape s;
  s.kind = Shape::Kind::Ellipse;
  s.ink = ink;
  s.centre = {cx, cy};
  s.rx = rx;
  s.ry = ry;
  s.cos_turn = cos_turn;
  s.sin_turn = sin_turn;
  const double r = rx > ry ? rx : ry;  // a turned ellipse stays inside its larger radius
  s.x0 = cx - r;
  s.x1 = cx + r;
  s.y0 = cy - r;
  s.y1 = cy + r;
  return s;
}

template <std::size_t N>
constexpr Shape polygon(bool ink, const Pt (&corners)[N]) {
  static_assert(N >= 3 && N <= 10);
  Shape s;
  s.kind = Shape::Kind::Polygon;
  s.ink = ink;
  s.count = N;
  s.x0 = s.x1 = corners[0].x;
  s.y0 = s.y1 = corners[0].y;
  for (std::size_t i = 0; i < N; ++i) {
    s.corners[i] = corners[i];
    if (corners[i].x < s.x0) s.x0 = corners[i].x;
    if (corners[i].x > s.x1) s.x1 = corners[i].x;
    if (corners[i].y < s.y0) s.y0 = corners[i].y;
    if (corners[i].y > s.y1) s.y1 = corners[i].y;
  }
  return s;
}

inline constexpr bool INK = true;
inline constexpr bool CLEAR = false;

// Pixel coordinates, x to the right and y down. Each sample point of a pixel takes the last
// shape covering it, inked or cleared; shapes that run past an edge are cut there, which is how
// the ink reaches all four edges. The picture is sampled 4 x 4 times a pixel for soft edges.
// clang-format off
inline constexpr std::array<Shape, 26> SHAPES{{
    // ---- the dog, sitting on the left, looking right ----
    polygon(INK, {{7, 66}, {-1, 61.5}, {-1, 57.5}, {8.5, 61.5}}),    // tail along the floor
    ellipse(INK, 15, 55, 14, 16.5),                                  // haunch
    polygon(INK, {{3, 72}, {1.5, 63}, {5, 50}, {12, 38}, {20, 29}, {26, 21}, {36, 17},
                  {39.5, 30}, {38.5, 44}, {37.5, 72}}),              // back, chest and belly
    polygon(INK, {{30.5, 40}, {38.5, 40}, {39, 70.5}, {31, 70.5}}),  // front leg
    ellipse(INK, 39, 70.2, 5.6, 2.2),                                // front paw
    ellipse(INK, 18, 70.2, 9, 2.2),                                  // hind paw
    polygon(INK, {{24, 14}, {36, 15}, {39, 30}, {27, 32}}),          // neck
    ellipse(INK, 32, 10.2, 10, 10.2),                                // head
    ellipse(INK, 42, 14.2, 7.4, 4.6, 0.985, 0.174),                  // muzzle, tipped down
    ellipse(INK, 48.8, 13.6, 1.8, 1.6),                              // nose
    ellipse(CLEAR, 37.8, 8.0, 1.6, 1.7),                             // eye
    // the ear hangs over the side of the head; a clear ring first, then the ear inside it
    polygon(CLEAR, {{25.6, 4.4}, {33.5, 3.3}, {34.1, 11.0}, {32.6, 19.6}, {28.0, 24.2},
                    {23.9, 19.6}, {24.1, 9.8}}),
    polygon(INK, {{26.5, 5.5}, {32.5, 4.5}, {33.0, 11.0}, {31.5, 19.0}, {28.0, 22.6},
                  {25.0, 19.0}, {25.2, 10.0}}),
    // a clear crease where the front leg meets the haunch
    polygon(CLEAR, {{29, 46}, {30, 46}, {30, 68.5}, {29, 68.5}}),

    // ---- the cat, sitting on the right, looking left at the dog ----
    polygon(INK, {{77, 68}, {84.5, 62}, {84.5, 46}, {82.5, 39.5}, {79.5, 40.5}, {81, 48},
                  {80.5, 59.5}, {76, 63.5}}),                        // tail curling up the back
    ellipse(INK, 71, 58, 12, 14.5),                                  // haunch
    polygon(INK, {{55, 72}, {55, 48}, {57, 38}, {60, 30}, {67, 30}, {74, 42}, {80, 58},
                  {80, 72}}),                                        // back and chest
    polygon(INK, {{54, 42}, {60, 42}, {60, 70.5}, {53, 70.5}}),      // front legs
    ellipse(INK, 53.6, 70.2, 4.6, 2.0),                              // front paws
    ellipse(INK, 60, 24.5, 8, 7),                                    // head
    ellipse(INK, 53.6, 27.4, 3.6, 2.8),                              // muzzle
    polygon(INK, {{52.8, 21.5}, {53.8, 11}, {59.4, 18.2}}),          // ear nearer the dog
    polygon(INK, {{60.6, 17.6}, {65.4, 11}, {67.4, 21.6}}),          // far ear
    ellipse(CLEAR, 56.2, 22.8, 1.3, 1.8),                            // eye
    // a clear crease between the front legs and the haunch
    polygon(CLEAR, {{61, 50}, {62, 50}, {62, 68.5}, {61, 68.5}}),
    ellipse(INK, 66, 70.4, 6, 1.8),                                  // hind paw over the crease
}};
// clang-format on

inline constexpr int SUB = 4;  // samples per pixel along each axis

}  // namespace

bool silhouette_inked(double x, double y) {
  bool inked = false;
  for (const Shape& s : SHAPES) {
    if (s.ink != inked && s.covers(x, y)) inked = s.ink;
  }
  return inked;
}

namespace {

SilhouettePixels draw() {
  SilhouettePixels out{};
  for (uint32_t py = 0; py < SILHOUETTE_HEIGHT; ++py) {
    for (uint32_t px = 0; px < SILHOUETTE_WIDTH; ++px) {
      int covered = 0;
      for (int sy = 0; sy < SUB; ++sy) {
        for (int sx = 0; sx < SUB; ++sx) {
          covered += silhouette_inked(px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB) ? 1 : 0;
        }
      }
      const std::size_t at = (std::size_t{py} * SILHOUETTE_WIDTH + px) * 4;
      out[at + 3] = static_cast<uint8_t>((covered * 255 + SUB * SUB / 2) / (SUB * SUB));
    }
  }
  return out;
}

}  // namespace

const SilhouettePixels& MENUBAR_SILHOUETTE() {
  static const SilhouettePixels pixels = draw();
  return pixels;
}

}  // namespace bw::app

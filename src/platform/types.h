// Plain values shared by the platform interfaces and the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bw::platform {

struct PointD {
  double x = 0;
  double y = 0;
  bool operator==(const PointD&) const = default;
};

struct PointI {
  int64_t x = 0;
  int64_t y = 0;
  bool operator==(const PointI&) const = default;
};

struct SizeD {
  double width = 0;
  double height = 0;
  bool operator==(const SizeD&) const = default;
};

struct SizeU {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const SizeU&) const = default;
};

struct RectI {
  int64_t x = 0;
  int64_t y = 0;
  int64_t width = 0;
  int64_t height = 0;
  bool operator==(const RectI&) const = default;
};

// One screen. Frame and work area are in physical pixels in the global desktop space
// (origin top-left of the whole desktop, y down); scale is physical pixels per logical point.
struct Monitor {
  std::string name;
  RectI frame;
  RectI work_area;
  double scale = 1.0;
  bool primary = false;
  bool operator==(const Monitor&) const = default;
};

// Window layers as the window list reports them. Normal application windows are 0; the
// others mirror the ordering of a stacking window manager.
namespace layer {
inline constexpr int64_t kNone = -1;       // no layer could be read
inline constexpr int64_t kNormal = 0;      // ordinary application window
inline constexpr int64_t kDesktop = -2147483623;  // desktop background windows
inline constexpr int64_t kBelow = -1000;   // _NET_WM_STATE_BELOW
inline constexpr int64_t kAbove = 3;       // _NET_WM_STATE_ABOVE (floating)
inline constexpr int64_t kDock = 20;       // docks and panels
inline constexpr int64_t kNotification = 23;
inline constexpr int64_t kPopup = 101;     // menus, tooltips, override-redirect windows
}  // namespace layer

// One on-screen window, listed front to back. Bounds are in global logical points
// (origin top-left of the desktop, y down).
struct WindowInfo {
  int64_t number = 0;
  int64_t pid = 0;
  int64_t layer = layer::kNone;
  double alpha = 1.0;
  std::string owner_name;  // the application's name (WM_CLASS class part)
  std::string owner_path;  // the owner's executable, empty when unknown
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool full_screen = false;  // _NET_WM_STATE_FULLSCREEN
  bool operator==(const WindowInfo&) const = default;
};

// RGBA bytes, 4 per pixel, rows top to bottom.
struct RgbaImage {
  std::vector<uint8_t> rgba;
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const RgbaImage&) const = default;
};

struct MouseButtons {
  bool left = false;
  bool right = false;
  bool operator==(const MouseButtons&) const = default;
};

}  // namespace bw::platform

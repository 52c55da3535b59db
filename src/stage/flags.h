// The two process-wide switches the stage reads every tick. Neither is saved: each launch
// starts with the pets shown on the main screen only.
#pragma once

#include <atomic>

namespace bw::stage {

// Whether the user wants the pets on screen. Flipped only by the tray menu's "hide" item;
// read by the stage loop, the tray icon choice and the bar's stage state.
inline std::atomic<bool> PetsShown{true};

// Whether every screen gets a stage window (true) or only the main screen. Written only by the
// main stage page's "screens" message; read by the stage loop.
inline std::atomic<bool> AllScreens{false};

}  // namespace bw::stage

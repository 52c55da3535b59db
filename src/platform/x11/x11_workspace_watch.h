// Calls back on the default GLib main context whenever the current desktop changes.
#pragma once

#include <functional>

namespace bw::platform::x11 {

// Opens a connection of its own, watches _NET_CURRENT_DESKTOP on the root window and calls
// `changed` from the default main context when its value changes. The watch lasts for the
// life of the process. False when no display can be opened.
bool install_workspace_watch(std::function<void()> changed);

}  // namespace bw::platform::x11

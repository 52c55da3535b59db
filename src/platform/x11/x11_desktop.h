// The real desktop facts: Xlib (EWMH, XRandR, XScreenSaver, XInput2), UPower over GDBus,
// the settings portal.
#pragma once

#include <memory>

#include "platform/desktop.h"

namespace bw::platform::x11 {

// Opens its own connection to $DISPLAY. Answers nullptr when no display can be opened.
// Workspace watches are delivered through the default GLib main context.
std::unique_ptr<Desktop> make_x11_desktop();

}  // namespace bw::platform::x11

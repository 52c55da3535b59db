// D-Bus over GIO: a bus connection and a synchronous call for one value.
#pragma once

#include <gio/gio.h>

#include "platform/freedesktop/glib_ptr.h"

namespace bw::platform::freedesktop {

using BusPtr = GPtr<GDBusConnection>;
using VariantPtr = GPtr<GVariant>;

// A bus connection; nullptr when there is none. The session bus is only used when one is
// announced, so a missing bus never starts one.
BusPtr bus(GBusType type);

// Calls `method` and answers its reply's single value, unwrapped from any variants it is
// wrapped in; nullptr on any error or time-out.
VariantPtr call_for_value(GDBusConnection* bus, const char* name, const char* path,
                          const char* iface, const char* method, GVariant* args, int timeout_ms);

}  // namespace bw::platform::freedesktop

// Owned GLib/GIO handles and a synchronous D-Bus property read.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>

namespace bw::platform::x11 {

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct GVariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using BusPtr = std::unique_ptr<GDBusConnection, GObjectUnref>;
using VariantPtr = std::unique_ptr<GVariant, GVariantUnref>;
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

// A bus connection; nullptr when there is none. The session bus is only used when one is
// announced, so a missing bus never starts one.
BusPtr bus(GBusType type);

// Calls `method` and answers its reply's single value, unwrapped from any variants it is
// wrapped in; nullptr on any error or time-out.
VariantPtr call_for_value(GDBusConnection* bus, const char* name, const char* path,
                          const char* iface, const char* method, GVariant* args, int timeout_ms);

}  // namespace bw::platform::x11

/*
 * Reaches D-Bus through blocking GIO calls and hands each result over in an owning handle. A
 * failure comes back as a null handle with its error dropped, so the connection from bus() can go
 * straight into call_for_value() whether or not it is null.
 */
#include "platform/freedesktop/gio.h"

#include <cstdlib>
#include <filesystem>

namespace bw::platform::freedesktop {

BusPtr bus(GBusType type) {
  if (type == G_BUS_TYPE_SESSION) {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    const bool announced = (address && *address) ||
                           (runtime && *runtime &&
                            std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec));
    if (!announced) return nullptr;
  }
  GError* raw = nullptr;
  GDBusConnection* c = g_bus_get_sync(type, nullptr, &raw);
  GPtr<GError> error(raw);
  return BusPtr(c);
}

VariantPtr call_for_value(GDBusConnection* bus, const char* name, const char* path,
                          const char* iface, const char* method, GVariant* args, int timeout_ms) {
  if (!bus) {
    // A floating argument tuple would be consumed by the call; with no call to make, sinking and
    // then dropping it frees it.
    if (args) g_variant_unref(g_variant_ref_sink(args));
    return nullptr;
  }
  GError* raw = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, name, path, iface, method, args, G_VARIANT_TYPE("(v)"),
                                  G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, &raw);
  GPtr<GError> error(raw);
  if (!reply) return nullptr;
  VariantPtr owned(reply);
  VariantPtr value(g_variant_get_child_value(reply, 0));
  // A reply holding a variant around a boolean takes one pass to reach the boolean; a variant
  // inside a variant takes two.
  while (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT))
    value.reset(g_variant_get_variant(value.get()));
  return value;
}

}  // namespace bw::platform::freedesktop

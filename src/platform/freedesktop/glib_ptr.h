// One owning handle for GLib values (GObjects, variants, errors, strings), so every reference
// is released on every path, each the way its kind is released.
#pragma once

#include <glib-object.h>

#include <memory>

namespace bw::platform::freedesktop {

struct GRelease {
  void operator()(GVariant* value) const { g_variant_unref(value); }
  void operator()(GError* error) const { g_error_free(error); }
  void operator()(char* text) const { g_free(text); }
  // Any GObject.
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Holds one reference (or owns the value); never calls the release on null.
template <typename T>
using GPtr = std::unique_ptr<T, GRelease>;

// Takes over a reference the caller already owns.
template <typename T>
GPtr<T> adopt(T* object) {
  return GPtr<T>(object);
}

// Takes a new reference to a GObject the caller does not own, sinking a floating one.
template <typename T>
GPtr<T> retain(T* object) {
  return GPtr<T>(object ? static_cast<T*>(g_object_ref_sink(object)) : nullptr);
}

}  // namespace bw::platform::freedesktop

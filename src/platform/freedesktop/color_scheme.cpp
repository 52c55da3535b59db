/*
 * Tracks the desktop's dark or light preference by asking the settings portal over the session bus
 * and listening for changes. Replies, change signals and the portal's disappearance all end in
 * State::set, which stores the answer and runs the callback only when it differs. The GIO
 * callbacks share ownership of the state, so a reply that arrives after the watch is destroyed
 * still finds valid memory, and the gone flag turns it into a no-op.
 */
#include "platform/freedesktop/color_scheme.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/freedesktop/gio.h"

namespace bw::platform::freedesktop {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
constexpr int kTimeoutMs = 5000;

// The answer as kept: unknown until the portal said something.
enum Answer : int { kNone = 0, kDark = 1, kLight = 2 };

}  // namespace

struct ColorSchemeWatch::State {
  std::function<void()> changed;
  std::atomic<int> answer{kNone};
  BusPtr bus;
  unsigned subscription = 0;
  unsigned name_watch = 0;
  std::atomic<bool> gone{false};

  void set(int value) {
    if (gone) return;
    // Exchanging stores and compares in one step: going from kNone to kDark notifies, and a second
    // kDark does not.
    if (answer.exchange(value) != value && changed) {
      try {
        changed();
      } catch (...) {
        // A watcher's failure must not unwind through the main loop.
      }
    }
  }
};

namespace {

using StatePtr = std::shared_ptr<ColorSchemeWatch::State>;

// Takes over the caller's reference and releases it; null is allowed. Variants are unwrapped in a
// loop because Read nests the number one level deeper than ReadOne. Anything but a uint32 inside
// gives kNone.
int answer_of(GVariant* value) {
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  int out = kNone;
  if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    if (auto pref = color_scheme_preference(g_variant_get_uint32(value)))
      out = *pref ? kDark : kLight;
  }
  if (value) g_variant_unref(value);
  return out;
}

void read(const StatePtr& state, const char* method);

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the pair allocated by read(), so it is freed on each return path.
  std::unique_ptr<std::pair<StatePtr, const char*>> call(
      static_cast<std::pair<StatePtr, const char*>*>(data));
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
  GPtr<GError> error(raw);
  if (!reply) {
    // An older portal knows only Read.
    if (std::strcmp(call->second, "ReadOne") == 0 &&
        g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD))
      read(call->first, "Read");
    // Other failures, such as a timeout, leave the stored answer unchanged. A failed Read ends
    // here too, so the fallback happens at most once.
    return;
  }
  // The child has its own reference, so the reply can be released before answer_of consumes the
  // child.
  GVariant* value = g_variant_get_child_value(reply, 0);
  g_variant_unref(reply);
  call->first->set(answer_of(value));
}

// Returns at once; the allocated pair keeps the state alive until on_reply. Only the method's
// pointer is stored, so it must be a string literal or live as long.
void read(const StatePtr& state, const char* method) {
  g_dbus_connection_call(state->bus.get(), kPortal, kPath, kSettings, method,
                         g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, on_reply,
                         new std::pair<StatePtr, const char*>(state, method));
}

void on_setting_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant* parameters, gpointer data) {
  auto* state = static_cast<StatePtr*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const char* ns = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  // The two strings are borrowed from parameters, but the value is a new reference, which either
  // answer_of or the branch below must release.
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  if (std::strcmp(ns, kNamespace) == 0 && std::strcmp(key, kKey) == 0) {
    (*state)->set(answer_of(value));
  } else if (value) {
    g_variant_unref(value);
  }
}

// Also runs for a portal that is already up when the watch starts, so it can repeat the
// constructor's read; set() ignores an equal answer.
void on_appeared(GDBusConnection*, const char*, const char*, gpointer data) {
  read(*static_cast<StatePtr*>(data), "ReadOne");
}

void on_vanished(GDBusConnection*, const char*, gpointer data) {
  (*static_cast<StatePtr*>(data))->set(kNone);
}

// Each registration owns a heap-allocated StatePtr, which GIO releases through this function when
// the registration ends.
void free_state(gpointer data) { delete static_cast<StatePtr*>(data); }

}  // namespace

std::optional<bool> color_scheme_preference(unsigned value) {
  if (value == 1) return true;
  if (value == 2) return false;
  return std::nullopt;
}

ColorSchemeWatch::ColorSchemeWatch(std::function<void()> changed)
    : state_(std::make_shared<State>()) {
  state_->changed = std::move(changed);
  state_->bus = bus(G_BUS_TYPE_SESSION);
  // Without a session bus the preference stays unknown and the callback never runs.
  if (!state_->bus) return;
  GDBusConnection* c = state_->bus.get();
  // The namespace filters on the signal's first argument; the key is still checked in the handler.
  state_->subscription = g_dbus_connection_signal_subscribe(
      c, kPortal, kSettings, "SettingChanged", kPath, kNamespace, G_DBUS_SIGNAL_FLAGS_NONE,
      on_setting_changed, new StatePtr(state_), free_state);
  // Auto-starting the portal only on the first read; after that its coming and going is watched.
  state_->name_watch =
      g_bus_watch_name_on_connection(c, kPortal, G_BUS_NAME_WATCHER_FLAGS_NONE, on_appeared,
                                     on_vanished, new StatePtr(state_), free_state);
  read(state_, "ReadOne");
}

ColorSchemeWatch::~ColorSchemeWatch() {
  // Set before unsubscribing, so a read still in flight cannot call the callback of a destroyed
  // watch.
  state_->gone = true;
  if (!state_->bus) return;
  if (state_->subscription)
    g_dbus_connection_signal_unsubscribe(state_->bus.get(), state_->subscription);
  if (state_->name_watch) g_bus_unwatch_name(state_->name_watch);
}

std::optional<bool> ColorSchemeWatch::prefers_dark() const {
  switch (state_->answer.load()) {
    case kDark:
      return true;
    case kLight:
      return false;
    default:
      return std::nullopt;
  }
}

}  // namespace bw::platform::freedesktop

// A stand-in for a desktop's tray, for the end-to-end tests: it owns the StatusNotifierWatcher
// name on the session bus, takes the items' registrations, and reads a registered item and its
// menu over D-Bus as a panel would.
//
// Prints JSON lines: {"ready":true} once it owns the name, {"registered":{...}} for each item.
// With --no-watcher it owns nothing and only reads the bus ("ready" at once).
// Commands on stdin, one answer line each (with "cmd" set to the command's word):
//   item        the item's properties, and what its icon file holds
//   layout      the item's menu (com.canonical.dbusmenu GetLayout of the whole tree)
//   click ID    the menu item ID activated as a click ("clicked" Event)
//   peer PID    the bus names the process PID holds
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

namespace {

using Json = nlohmann::json;

// The same string serves as the bus name that is owned and as the interface of the emitted signal,
// so it has to match the interface name in the XML below.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// GDBus checks calls against this description, so on_method and on_get_property are reached just
// for members declared here, and on_get_property must return the types given here. main registers
// the first interface of the node.
constexpr const char* kWatcherXml = R"(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

struct Item {
  std::string bus;
  std::string path;
};

// Set once in main before the loop starts, since call, pid_of and names_of use it unchecked.
GDBusConnection* g_bus = nullptr;
// Holds the latest registration: a new one replaces it, and nothing empties it. call and
// item_properties dereference it unchecked, so answer tests it first.
std::optional<Item> g_item;

// dump() without an indent keeps the value on one line, and endl flushes it, so a test reading
// through a pipe gets each answer at once.
void print(const Json& value) { std::cout << value.dump() << std::endl; }

// A D-Bus value as JSON; byte arrays (pictures) only by their length.
Json to_json(GVariant* v) {
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(v);
    Json out = to_json(inner);
    g_variant_unref(inner);
    return out;
  }
  // Has to come before the container test, as a byte array is a container too and would turn into
  // a list of numbers. A 22 by 22 picture at 4 bytes a pixel gives {"bytes":1936}.
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_BYTESTRING)) {
    return Json{{"bytes", g_variant_n_children(v)}};
  }
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN)) return bool(g_variant_get_boolean(v));
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32)) return g_variant_get_int32(v);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) return g_variant_get_uint32(v);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT64)) return g_variant_get_int64(v);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT64)) return g_variant_get_uint64(v);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_BYTE)) return g_variant_get_byte(v);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_DOUBLE)) return g_variant_get_double(v);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) ||
      g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH) ||
      g_variant_is_of_type(v, G_VARIANT_TYPE_SIGNATURE)) {
    return std::string(g_variant_get_string(v, nullptr));
  }
  // Just this dictionary type becomes a JSON object. The key is borrowed from the dictionary,
  // while each value is a new reference that must be released.
  if (g_variant_is_of_type(v, G_VARIANT_TYPE("a{sv}"))) {
    Json out = Json::object();
    GVariantIter iter;
    g_variant_iter_init(&iter, v);
    const char* key;
    GVariant* value;
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
      out[key] = to_json(value);
      g_variant_unref(value);
    }
    return out;
  }
  // Arrays, tuples and other dictionaries become JSON arrays in their own order: an (iiay) picture
  // gives [width, height, {"bytes": n}].
  if (g_variant_is_container(v)) {
    Json out = Json::array();
    for (gsize i = 0; i < g_variant_n_children(v); ++i) {
      GVariant* child = g_variant_get_child_value(v, i);
      out.push_back(to_json(child));
      g_variant_unref(child);
    }
    return out;
  }
  // Types not handled above, such as 16-bit integers, become null.
  return nullptr;
}

// One node of a dbusmenu layout, (ia{sv}av), as {"id", "props", "children"}.
Json layout_node(GVariant* node) {
  Json out;
  gint32 id = 0;
  GVariant* props = nullptr;
  GVariant* children = nullptr;
  // The @ forms hand out whole values with a reference of their own, hence the two unrefs at the
  // end.
  g_variant_get(node, "(i@a{sv}@av)", &id, &props, &children);
  out["id"] = id;
  out["props"] = to_json(props);
  out["children"] = Json::array();
  // D-Bus signatures cannot be recursive, so each child node arrives boxed in a variant and is
  // unboxed before the recursion. A leaf keeps an empty list.
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    out["children"].push_back(layout_node(child));
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(props);
  g_variant_unref(children);
  return out;
}

// Calls a method of the registered item's process; the reply, or an error text.
GVariant* call(const std::string& path, const char* iface, const char* method, GVariant* args,
               const char* reply_type, std::string& error) {
  GError* err = nullptr;
  // Blocks the main loop for up to 5 seconds, so no registration or command is handled meanwhile.
  // With a reply type given, a reply of another type counts as a failure, which lets callers
  // unpack without checking. The caller must unref the reply.
  GVariant* reply =
      g_dbus_connection_call_sync(g_bus, g_item->bus.c_str(), path.c_str(), iface, method, args,
                                  reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &err);
  if (!reply) {
    error = err ? err->message : "call failed";
    if (err) g_error_free(err);
  }
  return reply;
}

// The reply is a tuple of one, so child 0 is the dictionary itself. On failure the result is null
// and error holds the reason.
Json item_properties(std::string& error) {
  GVariant* reply = call(g_item->path, "org.freedesktop.DBus.Properties", "GetAll",
                         g_variant_new("(s)", "org.kde.StatusNotifierItem"), "(a{sv})", error);
  if (!reply) return nullptr;
  GVariant* props = g_variant_get_child_value(reply, 0);
  Json out = to_json(props);
  g_variant_unref(props);
  g_variant_unref(reply);
  return out;
}

// What the item's icon file holds: its size and its strongest alpha and colour. The icon is
// named by a full path, or by a name in the item's theme path.
Json icon_file(const Json& props) {
  if (!props.contains("IconName")) return nullptr;
  std::string name = props["IconName"].get<std::string>();
  std::string dir = props.value("IconThemePath", std::string());
  if (name.empty()) return nullptr;
  // With the theme path /tmp/icons, the name "pet" leads to /tmp/icons/pet.png, while /tmp/pet.png
  // is used as it stands.
  std::string file = name.starts_with('/') ? name : dir + "/" + name + ".png";
  GError* err = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &err);
  // A picture that does not load is reported inside the icon's own object, so the item's
  // properties are still printed and the command itself does not fail.
  if (!pixbuf) {
    Json out{{"file", file}, {"error", err ? err->message : "cannot load"}};
    if (err) g_error_free(err);
    return out;
  }
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  // A picture without an alpha channel is opaque throughout, so its strongest alpha is 255 from
  // the start.
  int max_alpha = channels == 4 ? 0 : 255, max_colour = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Rows may be padded, so the row step is the stride and not w * channels: at 22 pixels of 3
      // bytes a row has 66 bytes but may take 68, and pixel (1, 1) is then at 68 + 3 = 71.
      const guchar* p = pixels + y * stride + x * channels;
      if (channels == 4) max_alpha = std::max<int>(max_alpha, p[3]);
      // The colour of a fully transparent pixel is left out, as it cannot be seen: a blank icon
      // stored as transparent white gives 0 and not 255.
      if (channels < 4 || p[3]) max_colour = std::max<int>({max_colour, p[0], p[1], p[2]});
    }
  }
  g_object_unref(pixbuf);
  return {{"file", file},
          {"width", w},
          {"height", h},
          {"maxAlpha", max_alpha},
          {"maxColour", max_colour}};
}

// Pid of the connection that holds a bus name; 0 when unknown.
guint32 pid_of(const char* name) {
  guint32 pid = 0;
  GVariant* reply = g_dbus_connection_call_sync(
      g_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixProcessID", g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply) {
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
  }
  return pid;
}

// Asks the bus for the pid behind every listed name, one blocking call each, so unique and
// well-known names both turn up. A name that vanishes in between gets pid 0 and does not match a
// real process.
Json names_of(guint32 pid) {
  Json out = Json::array();
  GVariant* reply = g_dbus_connection_call_sync(
      g_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
      nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!reply) return out;
  GVariantIter* iter = nullptr;
  const char* name = nullptr;
  // The names are borrowed from the reply, so it is released after the loop.
  g_variant_get(reply, "(as)", &iter);
  while (g_variant_iter_next(iter, "&s", &name)) {
    if (pid_of(name) == pid) out.push_back(name);
  }
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return out;
}

// Each branch fills out or error, and the single print at the end keeps it to one answer line per
// command.
void answer(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  Json out{{"cmd", word}};
  std::string error;
  // Comes before the test for an item because it needs just the bus, so it also works with
  // --no-watcher.
  if (word == "peer") {
    guint32 pid = 0;
    in >> pid;
    out["names"] = names_of(pid);
  } else if (!g_item) {
    out["error"] = "no item registered";
  } else if (word == "item") {
    out["props"] = item_properties(error);
    if (!out["props"].is_null()) out["icon"] = icon_file(out["props"]);
  } else if (word == "layout") {
    Json props = item_properties(error);
    if (props.is_object() && props.contains("Menu")) {
      // Parent 0 is the root, depth -1 means no limit, and an empty name list asks for all
      // properties. Child 0 of the reply is the layout's revision, child 1 the root node.
      GVariant* reply = call(
          props["Menu"].get<std::string>(), "com.canonical.dbusmenu", "GetLayout",
          g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), "(u(ia{sv}av))", error);
      if (reply) {
        GVariant* root = g_variant_get_child_value(reply, 1);
        out["layout"] = layout_node(root);
        g_variant_unref(root);
        g_variant_unref(reply);
      }
    } else if (error.empty()) {
      error = "the item has no menu";
    }
  } else if (word == "click") {
    // Stays -1 when the line ends after "click", because the read then stores nothing.
    int id = -1;
    in >> id;
    Json props = item_properties(error);
    if (props.is_object() && props.contains("Menu")) {
      // The arguments are the item, the event, its data (a dummy integer, boxed by the v format)
      // and a timestamp of 0. A reply shows that the call was answered, not what the program did
      // with the click.
      GVariant* reply =
          call(props["Menu"].get<std::string>(), "com.canonical.dbusmenu", "Event",
               g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr, error);
      if (reply) g_variant_unref(reply);
      out["ok"] = reply != nullptr;
    }
  } else {
    error = "unknown command";
  }
  if (!error.empty()) out["error"] = error;
  print(out);
}

// Handles one line per wake-up. End of input or a read error quits the loop, so a test stops the
// program by closing its stdin.
gboolean on_stdin(GIOChannel* channel, GIOCondition, gpointer loop) {
  gchar* line = nullptr;
  gsize length = 0;
  GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }
  if (line) {
    std::string text(line, length);
    g_free(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!text.empty()) answer(text);
  }
  return G_SOURCE_CONTINUE;
}

// Every path has to complete the invocation once, or the caller waits until its call times out.
void on_method(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
               const gchar* method, GVariant* params, GDBusMethodInvocation* invocation, gpointer) {
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* service = nullptr;
    g_variant_get(params, "(&s)", &service);
    // An item names itself by its object path (then the sender is its bus name) or by a bus
    // name (then its object has the usual path).
    Item item = service[0] == '/' ? Item{sender, service} : Item{service, "/StatusNotifierItem"};
    g_item = item;
    // The sender is the calling connection's unique name, so the pid is the caller's whichever way
    // the item named itself.
    const guint32 pid = pid_of(sender);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Bus name and path are joined without a separator, as in ":1.42/StatusNotifierItem";
    // on_get_property builds the same text.
    std::string id = item.bus + item.path;
    g_dbus_connection_emit_signal(bus, nullptr, kWatcherPath, kWatcherName,
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", id.c_str()),
                                  nullptr);
    print({{"registered", {{"bus", item.bus}, {"path", item.path}, {"pid", pid}}}});
  } else {
    // A host's registration is accepted but not recorded, since the property below reports a host
    // in any case.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* name, GError**, gpointer) {
  if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  // The remaining declared property is the list of items: empty before the first registration, and
  // one entry long after it.
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  if (g_item) {
    std::string id = g_item->bus + g_item->path;
    g_variant_builder_add(&builder, "s", id.c_str());
  }
  return g_variant_builder_end(&builder);
}

// No setter is needed, as the XML declares its properties read-only.
const GDBusInterfaceVTable kVTable = {on_method, on_get_property, nullptr, {}};

}  // namespace

int main(int argc, char** argv) {
  const bool watcher = !(argc > 1 && std::string(argv[1]) == "--no-watcher");
  GError* err = nullptr;
  g_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!g_bus) {
    std::cerr << "tray host: no session bus: " << (err ? err->message : "") << std::endl;
    return 1;
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Without the watcher object nothing can register, so g_item stays empty and the item commands
  // answer with an error.
  if (!watcher) {
    print({{"ready", true}});
  } else {
    // The object is exported before the name is requested, so an item that reacts to the name's
    // appearance finds something to call.
    g_dbus_connection_register_object(g_bus, kWatcherPath, info->interfaces[0], &kVTable, nullptr,
                                      nullptr, nullptr);
    // Ownership is settled only once the loop runs, so "ready" is printed from the callback.
    // Without queueing, a name held by another program ends this one with code 1 instead of
    // leaving the test to wait.
    g_bus_own_name_on_connection(
        g_bus, kWatcherName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const gchar*, gpointer) {
          print({{"ready", true}});
        },
        [](GDBusConnection*, const gchar*, gpointer) {
          std::cerr << "tray host: the watcher name is taken" << std::endl;
          std::exit(1);
        },
        nullptr, nullptr);
  }
  GIOChannel* in = g_io_channel_unix_new(0);
  // Commands and D-Bus calls are served by the same loop on one thread, so g_item needs no lock.
  // The hang-up condition wakes on_stdin when the pipe closes.
  g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, loop);
  g_main_loop_run(loop);
  g_io_channel_unref(in);
  g_main_loop_unref(loop);
  g_dbus_node_info_unref(info);
  g_object_unref(g_bus);
  return 0;
}

// A stand-in settings portal for the end-to-end tests: owns org.freedesktop.portal.Desktop on
// the session bus and answers org.freedesktop.appearance color-scheme through the Settings
// interface (ReadOne, and the older Read that wraps the value once more).
//   bw_portal_stub SCHEME        0 no preference, 1 dark, 2 light
// Prints "ready" once it owns the name. Commands on stdin: "scheme N" sets the answer and sends
// SettingChanged, then prints "done scheme N"; "quit".
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Answers colour scheme queries over D-Bus from one number that the command line sets and stdin
// can change. main registers the object, asks for the bus name and then runs a GLib loop; the
// D-Bus callbacks and the stdin watch all run in that loop, so the shared Stub needs no lock. A
// new value is stored, signalled and flushed before it is confirmed on stdout.
constexpr const char* kXml = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

struct Stub {
  guint32 scheme = 0;
  GDBusConnection* bus = nullptr;
  GMainLoop* loop = nullptr;
};

void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
             GVariant* params, GDBusMethodInvocation* call, gpointer data) {
  auto* stub = static_cast<Stub*>(data);
  const char* ns = nullptr;
  const char* key = nullptr;
  // The & forms borrow the strings from params, so they are not freed and must not be used after
  // the call.
  g_variant_get(params, "(&s&s)", &ns, &key);
  if (std::strcmp(ns, "org.freedesktop.appearance") != 0 || std::strcmp(key, "color-scheme") != 0) {
    g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  GVariant* value = g_variant_new_uint32(stub->scheme);
  // The reply already wraps the value in one variant. ReadOne sends just that, while Read gets a
  // second one inside it, so a client of Read has to unwrap twice.
  if (std::strcmp(method, "Read") == 0) value = g_variant_new_variant(value);
  g_dbus_method_invocation_return_value(call, g_variant_new("(v)", value));
}

GVariant* on_get(GDBusConnection*, const char*, const char*, const char*, const char*, GError**,
                 gpointer) {
  // The interface declares a single property, version, so the property name needs no check.
  // Version 2 of the Settings interface is the one that has ReadOne.
  return g_variant_new_uint32(2);
}

void on_acquired(GDBusConnection*, const char*, gpointer) {
  std::puts("ready");
  // Stdout is fully buffered on a pipe; without the flush a waiting test would not see the line.
  std::fflush(stdout);
}

void on_lost(GDBusConnection*, const char*, gpointer data) {
  std::fputs("the portal name is taken\n", stderr);
  g_main_loop_quit(static_cast<Stub*>(data)->loop);
}

gboolean on_stdin(GIOChannel* channel, GIOCondition, gpointer data) {
  auto* stub = static_cast<Stub*>(data);
  gchar* line = nullptr;
  gsize length = 0;
  // End of input and read errors both end the loop, so the stub does not outlive the test that
  // holds its stdin.
  if (g_io_channel_read_line(channel, &line, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    g_main_loop_quit(stub->loop);
    return G_SOURCE_REMOVE;
  }
  std::string text(line, length);
  g_free(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text == "quit") {
    g_main_loop_quit(stub->loop);
    return G_SOURCE_REMOVE;
  }
  if (text.starts_with("scheme ")) {
    // Skips the seven characters of "scheme "; text that is not a number gives 0.
    stub->scheme = static_cast<guint32>(std::atoi(text.c_str() + 7));
    g_dbus_connection_emit_signal(stub->bus, nullptr, "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Settings", "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance",
                                                "color-scheme", g_variant_new_uint32(stub->scheme)),
                                  nullptr);
    // Pushes the signal out to the bus before "done" is printed, so the test does not read the
    // confirmation while the signal is still queued here.
    g_dbus_connection_flush_sync(stub->bus, nullptr, nullptr);
    std::printf("done %s\n", text.c_str());
    std::fflush(stdout);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  Stub stub;
  if (argc > 1) stub.scheme = static_cast<guint32>(std::atoi(argv[1]));
  stub.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!stub.bus) {
    std::fputs("no session bus\n", stderr);
    return 1;
  }
  stub.loop = g_main_loop_new(nullptr, FALSE);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
  const GDBusInterfaceVTable vtable = {on_call, on_get, nullptr, {}};
  // Registered before the name is requested, so a client that sees the name appear finds the
  // object already there.
  g_dbus_connection_register_object(stub.bus, "/org/freedesktop/portal/desktop",
                                    node->interfaces[0], &vtable, &stub, nullptr, nullptr);
  g_bus_own_name_on_connection(stub.bus, "org.freedesktop.portal.Desktop",
                               G_BUS_NAME_OWNER_FLAGS_NONE, on_acquired, on_lost, &stub, nullptr);
  GIOChannel* in = g_io_channel_unix_new(0);
  // Hang-up is watched as well as input, so closing the pipe wakes on_stdin, whose failed read
  // then quits the loop.
  g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, &stub);
  g_main_loop_run(stub.loop);
  g_io_channel_unref(in);
  g_dbus_node_info_unref(node);
  g_main_loop_unref(stub.loop);
  g_object_unref(stub.bus);
  return 0;
}

// A plain X11 test window for the end-to-end tests: a named class, its pid, a colour.
//   bw_test_window CLASS WIDTH HEIGHT X Y [xsettings=THEME]
// With xsettings=THEME it also acts as the XSETTINGS manager announcing that GTK theme.
// Prints "mapped <id>" once shown and "press BUTTON X Y" for each pointer press on it (root
// coordinates). Reads commands on stdin: "fullscreen on|off", "maximize on|off",
// "strut N [X0 X1]" (reserve N pixels along the desktop's bottom edge, as a dock does, over x
// from X0 to X1 or the whole width; 0 gives them back), "quit".
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void set_state(Display* d, Window w, bool add, const char* first, const char* second) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = add ? 1 : 0;
  e.xclient.data.l[1] = static_cast<long>(XInternAtom(d, first, False));
  e.xclient.data.l[2] = second ? static_cast<long>(XInternAtom(d, second, False)) : 0;
  e.xclient.data.l[3] = 1;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
}

int serve(Display* d, Window w, Atom del);

// _NET_WM_STRUT and _NET_WM_STRUT_PARTIAL reserving `bottom` pixels from the desktop's bottom
// edge, over x from `x0` to `x1` (the whole width when x1 < 0).
void set_bottom_strut(Display* d, Window w, long bottom, long x0 = 0, long x1 = -1) {
  const long width = DisplayWidth(d, DefaultScreen(d));
  if (x1 < 0) x1 = width - 1;
  long partial[12] = {0, 0, 0, bottom, 0, 0, 0, 0, 0, 0, x0, bottom > 0 ? x1 : 0};
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(partial), 12);
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(partial), 4);
  XFlush(d);
}

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void pad4(std::string& out) {
  while (out.size() % 4) out += '\0';
}

// One string setting, Net/ThemeName, in the XSETTINGS wire format (least significant first).
void announce_theme(Display* d, Window w, const std::string& theme) {
  std::string data(4, '\0');  // byte order LSBFirst, padding
  put32(data, 1);             // serial
  put32(data, 1);             // one setting
  const std::string name = "Net/ThemeName";
  data += '\1';  // string
  data += '\0';
  data += static_cast<char>(name.size() & 0xFF);
  data += static_cast<char>(name.size() >> 8);
  data += name;
  pad4(data);
  put32(data, 0);  // last change
  put32(data, static_cast<uint32_t>(theme.size()));
  data += theme;
  pad4(data);
  const Atom prop = XInternAtom(d, "_XSETTINGS_SETTINGS", False);
  XChangeProperty(d, w, prop, prop, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()),
                  static_cast<int>(data.size()));
  const std::string selection = "_XSETTINGS_S" + std::to_string(DefaultScreen(d));
  XSetSelectionOwner(d, XInternAtom(d, selection.c_str(), False), w, CurrentTime);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: %s CLASS WIDTH HEIGHT X Y [xsettings=THEME]\n", argv[0]);
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  const int x = std::atoi(argv[4]), y = std::atoi(argv[5]);
  const int screen = DefaultScreen(d);
  Window w = XCreateSimpleWindow(d, RootWindow(d, screen), x, y, width, height, 0, 0, 0x3366cc);
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = x;
  hints.y = y;
  hints.width = width;
  hints.height = height;
  XSetWMNormalHints(d, w, &hints);
  std::string instance = argv[1];
  for (auto& c : instance) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  XClassHint cls{instance.data(), argv[1]};
  XSetClassHint(d, w, &cls);
  XStoreName(d, w, argv[1]);
  const long pid = static_cast<long>(getpid());
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, w, &del, 1);
  if (argc == 7 && std::string(argv[6]).starts_with("xsettings="))
    announce_theme(d, w, std::string(argv[6]).substr(10));
  XSelectInput(d, w, StructureNotifyMask | ButtonPressMask);
  XMapWindow(d, w);
  XFlush(d);
  const int code = serve(d, w, del);
  XCloseDisplay(d);
  return code;
}

namespace {

int serve(Display* d, Window w, Atom del) {
  bool announced = false;
  std::string pending;
  pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == MapNotify && !announced) {
        announced = true;
        std::printf("mapped %lu\n", static_cast<unsigned long>(w));
        std::fflush(stdout);
      }
      if (e.type == ButtonPress) {
        std::printf("press %u %d %d\n", e.xbutton.button, e.xbutton.x_root, e.xbutton.y_root);
        std::fflush(stdout);
      }
      if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == del) return 0;
    }
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char buf[256];
      const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) return 0;
      pending.append(buf, static_cast<size_t>(n));
      size_t nl;
      while ((nl = pending.find('\n')) != std::string::npos) {
        const std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        if (line == "quit") return 0;
        if (line == "fullscreen on" || line == "fullscreen off")
          set_state(d, w, line.ends_with("on"), "_NET_WM_STATE_FULLSCREEN", nullptr);
        if (line == "maximize on" || line == "maximize off")
          set_state(d, w, line.ends_with("on"), "_NET_WM_STATE_MAXIMIZED_VERT",
                    "_NET_WM_STATE_MAXIMIZED_HORZ");
        if (line.starts_with("strut ")) {
          long bottom = 0, x0 = 0, x1 = -1;
          std::sscanf(line.c_str() + 6, "%ld %ld %ld", &bottom, &x0, &x1);
          set_bottom_strut(d, w, bottom, x0, x1);
        }
        std::printf("done %s\n", line.c_str());
        std::fflush(stdout);
      }
    }
  }
}

}  // namespace

// A plain X window for the end-to-end tests: solid green, takes the focus, and prints each
// pointer press it receives ("press BUTTON X Y") so a test can tell a click reached it.
//   bw_click_target X Y W H
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: bw_click_target X Y W H\n");
    return 2;
  }
  const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
  const unsigned w = std::atoi(argv[3]), h = std::atoi(argv[4]);
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  const int screen = DefaultScreen(d);
  Window win = XCreateSimpleWindow(d, RootWindow(d, screen), x, y, w, h, 0, 0, 0x00c000);
  XStoreName(d, win, "bw-click-target");
  XSizeHints size{};
  size.flags = USPosition | USSize | PMinSize | PMaxSize;
  size.x = x;
  size.y = y;
  size.width = size.min_width = size.max_width = static_cast<int>(w);
  size.height = size.min_height = size.max_height = static_cast<int>(h);
  XSetWMNormalHints(d, win, &size);
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(d, win, &hints);
  XSelectInput(d, win, ButtonPressMask | StructureNotifyMask);
  XMapRaised(d, win);
  XFlush(d);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MapNotify) {
      std::printf("mapped %lu\n", win);
    } else if (e.type == ButtonPress) {
      std::printf("press %u %d %d\n", e.xbutton.button, e.xbutton.x_root, e.xbutton.y_root);
    }
    std::fflush(stdout);
  }
}

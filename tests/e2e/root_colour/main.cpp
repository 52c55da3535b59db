// Paints the desktop background one colour, the way wallpaper setters do, so a compositor that
// draws the background from the root pixmap shows it too (xsetroot -solid sets no pixmap).
//   root_colour RRGGBB
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: root_colour RRGGBB\n");
    return 2;
  }
  unsigned long rgb = std::strtoul(argv[1], nullptr, 16);
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "root_colour: cannot open the display\n");
    return 1;
  }
  int screen = DefaultScreen(dpy);
  Window root = RootWindow(dpy, screen);
  // The pixmap must outlive this client: the compositor keeps reading it.
  XSetCloseDownMode(dpy, RetainPermanent);
  Pixmap pixmap = XCreatePixmap(dpy, root, 1, 1, DefaultDepth(dpy, screen));
  XColor colour{};
  colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xff) * 257);
  colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xff) * 257);
  colour.blue = static_cast<unsigned short>((rgb & 0xff) * 257);
  XAllocColor(dpy, DefaultColormap(dpy, screen), &colour);
  GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
  XSetForeground(dpy, gc, colour.pixel);
  XFillRectangle(dpy, pixmap, gc, 0, 0, 1, 1);
  XFreeGC(dpy, gc);
  for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID", "_XSETROOT_ID"}) {
    Atom atom = XInternAtom(dpy, name, False);
    XChangeProperty(dpy, root, atom, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pixmap), 1);
  }
  XSetWindowBackgroundPixmap(dpy, root, pixmap);
  XClearWindow(dpy, root);
  XCloseDisplay(dpy);
  return 0;
}

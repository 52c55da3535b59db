/*
 * Keeps the time of the last raw key press in an atomic that a background thread writes and
 * seconds_since_key reads. start selects the events and seeds that time before launching the
 * thread; the destructor wakes the thread through the eventfd and joins it.
 */
#include "platform/x11/x11_key_watch.h"

#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace bw::platform::x11 {

namespace {

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::unique_ptr<KeyWatch> KeyWatch::start(double idle_at_start) {
  DisplayPtr d = open_display();
  if (!d) return nullptr;
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(d.get(), "XInputExtension", &opcode, &event, &error)) return nullptr;
  int major = 2, minor = 0;
  if (XIQueryVersion(d.get(), &major, &minor) != Success) return nullptr;

  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  if (XISelectEvents(d.get(), DefaultRootWindow(d.get()), &mask, 1) != Success) return nullptr;
  XFlush(d.get());

  const int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop < 0) return nullptr;
  std::unique_ptr<KeyWatch> watch(new KeyWatch(std::move(d), opcode, stop));
  const double idle = idle_at_start >= 0 ? idle_at_start : 0;
  // An idle time of 2.5 puts the last key 2,500,000,000 ns in the past. This is set before the
  // thread starts, so it can't overwrite a real key press.
  watch->last_key_ns_ = now_ns() - static_cast<int64_t>(idle * 1e9);
  watch->thread_ = std::thread([w = watch.get()] { w->run(); });
  return watch;
}

KeyWatch::KeyWatch(DisplayPtr display, int xi_opcode, int stop_fd)
    : display_(std::move(display)), xi_opcode_(xi_opcode), stop_fd_(stop_fd) {}

KeyWatch::~KeyWatch() {
  const uint64_t one = 1;
  (void)!::write(stop_fd_, &one, sizeof one);
  // Joined before the descriptor closes and display_ is destroyed, as run uses both.
  if (thread_.joinable()) thread_.join();
  ::close(stop_fd_);
}

double KeyWatch::seconds_since_key() const {
  return static_cast<double>(now_ns() - last_key_ns_.load()) / 1e9;
}

void KeyWatch::run() {
  Display* d = display_.get();
  pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {stop_fd_, POLLIN, 0}};
  for (;;) {
    // Drained before polling: events Xlib has already read into its queue would not make the
    // socket readable, and poll could sleep on them.
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == GenericEvent && e.xcookie.extension == xi_opcode_ &&
          e.xcookie.evtype == XI_RawKeyPress)
        last_key_ns_ = now_ns();
    }
    // A poll cut short by EINTR may leave revents as they were, so they are cleared first.
    fds[0].revents = fds[1].revents = 0;
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents) return;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
  }
}

}  // namespace bw::platform::x11

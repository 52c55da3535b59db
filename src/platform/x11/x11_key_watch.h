// Watches raw key presses anywhere on the desktop (XInput2 on the root window) from a thread
// of its own, on a connection of its own, and remembers when the last one came.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "platform/x11/x11_util.h"

namespace bw::platform::x11 {

class KeyWatch {
 public:
  // nullptr when there is no display or no XInput 2. `idle_at_start` is the seconds since any
  // input when the watch starts: the last key press cannot be more recent than that.
  static std::unique_ptr<KeyWatch> start(double idle_at_start);
  ~KeyWatch();
  KeyWatch(const KeyWatch&) = delete;
  KeyWatch& operator=(const KeyWatch&) = delete;

  double seconds_since_key() const;

 private:
  KeyWatch(DisplayPtr display, int xi_opcode, int stop_fd);
  void run();

  DisplayPtr display_;
  int xi_opcode_;
  int stop_fd_;                       // an eventfd: written to end the thread
  std::atomic<int64_t> last_key_ns_;  // steady clock
  std::thread thread_;
};

}  // namespace bw::platform::x11

// Tasks for the main thread, run strictly in the order posted from the default GLib main
// context. Once closed (the loop has ended) posting fails and waiting callers are released.
#pragma once

#include <glib.h>

#include <deque>
#include <mutex>
#include <thread>

#include "platform/shell.h"

namespace bw::platform::gtk {

class MainQueue {
 public:
  // The calling thread becomes the main thread.
  MainQueue();
  ~MainQueue();
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  bool on_main_thread() const { return std::this_thread::get_id() == main_; }
  // False once closed; the task is then dropped.
  bool post(Task task);
  // Inline on the main thread, else posted and waited for. False when closed (or closed
  // before the task ran).
  bool run_and_wait(Task task);
  // [main] Drops every pending task; later posts fail.
  void close();
  bool closed() const;

 private:
  static gboolean drain(gpointer self);

  const std::thread::id main_;
  mutable std::mutex mu_;
  std::deque<Task> tasks_;
  bool closed_ = false;
  guint source_ = 0;  // the idle source that drains the queue, 0 when none is attached
};

}  // namespace bw::platform::gtk

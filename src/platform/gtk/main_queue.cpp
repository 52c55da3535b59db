#include "platform/gtk/main_queue.h"

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>

namespace bw::platform::gtk {

namespace {

// Released when the posted task is destroyed, whether it ran or was dropped at close.
struct Waiter {
  std::mutex mu;
  std::condition_variable cv;
  bool finished = false;
  bool ran = false;
};

struct Release {
  explicit Release(std::shared_ptr<Waiter> w) : waiter(std::move(w)) {}
  Release(const Release&) = delete;
  Release& operator=(const Release&) = delete;
  std::shared_ptr<Waiter> waiter;
  ~Release() {
    std::lock_guard lock(waiter->mu);
    waiter->finished = true;
    waiter->cv.notify_all();
  }
};

void run_guarded(Task& task) {
  try {
    task();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "main-thread task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "main-thread task failed\n");
  }
}

}  // namespace

MainQueue::MainQueue() : main_(std::this_thread::get_id()) {}

MainQueue::~MainQueue() { close(); }

bool MainQueue::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

bool MainQueue::post(Task task) {
  std::lock_guard lock(mu_);
  if (closed_) return false;
  tasks_.push_back(std::move(task));
  // g_idle_add attaches to the default context, which is safe from any thread and wakes it.
  if (source_ == 0) source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
  return true;
}

bool MainQueue::run_and_wait(Task task) {
  if (on_main_thread()) {
    if (closed()) return false;
    run_guarded(task);
    return true;
  }
  auto waiter = std::make_shared<Waiter>();
  {
    auto release = std::make_shared<Release>(waiter);
    bool posted = post([task = std::move(task), release]() mutable {
      {
        std::lock_guard lock(release->waiter->mu);
        release->waiter->ran = true;
      }
      task();
    });
    if (!posted) return false;
  }
  std::unique_lock lock(waiter->mu);
  waiter->cv.wait(lock, [&] { return waiter->finished; });
  return waiter->ran;
}

void MainQueue::close() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    dropped.swap(tasks_);
    if (source_ != 0) g_source_remove(source_);
    source_ = 0;
  }
  // Destroyed outside the lock: releasing a waiter must not hold it.
  dropped.clear();
}

gboolean MainQueue::drain(gpointer self) {
  auto* q = static_cast<MainQueue*>(self);
  size_t n;
  {
    std::lock_guard lock(q->mu_);
    n = q->tasks_.size();
  }
  // Only the tasks present now; ones posted meanwhile run on the next pass, so a task that
  // posts itself cannot starve the loop.
  for (size_t i = 0; i < n; ++i) {
    Task task;
    {
      std::lock_guard lock(q->mu_);
      if (q->tasks_.empty()) break;
      task = std::move(q->tasks_.front());
      q->tasks_.pop_front();
    }
    run_guarded(task);
  }
  std::lock_guard lock(q->mu_);
  if (q->tasks_.empty() || q->closed_) {
    q->source_ = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace bw::platform::gtk

/*
 * Runs a function on a pthread with a chosen stack size, either detached or waited for; both entry
 * points share start, which hands the function over on the heap.
 */
#include "util/thread.h"

#include <pthread.h>

#include <memory>

namespace bw::util {

namespace {

void* trampoline(void* arg) {
  // Takes ownership first, so the function is freed when the thread ends.
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}

bool start(std::function<void()> body, size_t stack_bytes, bool join) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  bool ok = pthread_attr_setstacksize(&attr, stack_bytes) == 0;
  if (ok && !join) ok = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0;
  pthread_t tid;
  auto* heap = new std::function<void()>(std::move(body));
  if (ok && pthread_create(&tid, &attr, trampoline, heap) != 0) ok = false;
  pthread_attr_destroy(&attr);
  if (!ok) {
    // No thread took the function over, so it is still owned here.
    delete heap;
    return false;
  }
  if (join) pthread_join(tid, nullptr);
  return true;
}

}  // namespace

bool spawn_detached(std::function<void()> body, size_t stack_bytes) {
  return start(std::move(body), stack_bytes, false);
}

bool run_joined(std::function<void()> body, size_t stack_bytes) {
  return start(std::move(body), stack_bytes, true);
}

}  // namespace bw::util

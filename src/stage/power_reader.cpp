/*
 * Reads the power source on a detached worker, or directly in request in inline mode, and hands
 * the newest result to take. request raises `wanted`, the worker trades it for `busy` while it
 * reads, then stores the result. Both sides share this state under one mutex.
 */
#include "stage/power_reader.h"

#include <string>
#include <utility>

#include "util/thread.h"

namespace bw::stage {

PowerReader::PowerReader(platform::Desktop& desktop, PowerReads where)
    : where_(where), shared_(std::make_shared<Shared>()) {
  shared_->desktop = &desktop;
}

PowerReader::~PowerReader() {
  std::unique_lock lock(shared_->mu);
  shared_->stop = true;
  shared_->cv.notify_all();
  shared_->cv.wait(lock, [this] { return !shared_->busy; });
}

void PowerReader::request() {
  if (where_ == PowerReads::Inline) {
    const auto reading = power_reading_from(shared_->desktop->power_source());
    std::lock_guard lock(shared_->mu);
    shared_->result = reading;
    return;
  }
  {
    std::lock_guard lock(shared_->mu);
    // `wanted` covers the gap before the worker wakes, so repeated requests fold into one read.
    if (shared_->busy || shared_->wanted) return;
    shared_->wanted = true;
    shared_->cv.notify_all();
  }
  if (started_) return;
  // The worker holds the shared part, so it may outlive the reader; it never touches the
  // desktop once told to stop.
  started_ = util::spawn_detached([shared = shared_] { work(shared); }, util::kWorkerStack);
  if (!started_) {
    // No worker: no reading, which counts as not on battery.
    std::lock_guard lock(shared_->mu);
    shared_->wanted = false;
  }
}

std::optional<PowerReading> PowerReader::take() {
  std::lock_guard lock(shared_->mu);
  return std::exchange(shared_->result, std::nullopt);
}

void PowerReader::work(const std::shared_ptr<Shared>& shared) {
  std::unique_lock lock(shared->mu);
  for (;;) {
    shared->cv.wait(lock, [&] { return shared->wanted || shared->stop; });
    if (shared->stop) return;
    shared->wanted = false;
    shared->busy = true;
    platform::Desktop* desktop = shared->desktop;
    // The lock is dropped for the slow read so that request and take can still get in; `busy`
    // stays set, which keeps the destructor waiting while the desktop is in use.
    lock.unlock();
    const std::string source = desktop->power_source();
    lock.lock();
    shared->busy = false;
    if (!shared->stop) shared->result = power_reading_from(source);
    shared->cv.notify_all();
  }
}

}  // namespace bw::stage

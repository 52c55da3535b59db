/*
 * Reduces repeated failures to one message by remembering what was said, in one atomic flag or in
 * a locked set of keys.
 */
#include "util/failure_line.h"

#include <cstdio>

namespace bw::util {

namespace {

void say(const FailureLine::Sink& sink, std::string_view line) {
  if (sink) {
    sink(line);
    return;
  }
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace

FailureLine::FailureLine(Sink sink) : sink_(std::move(sink)) {}

void FailureLine::failed(std::string_view line) {
  // Sets the flag and reads its old value in one step, so of several threads failing together one
  // speaks.
  if (said_.exchange(true)) return;
  say(sink_, line);
}

void FailureLine::succeeded() { said_.store(false); }

}  // namespace bw::util

namespace bw::util {

FailureLines::FailureLines(FailureLine::Sink sink) : sink_(std::move(sink)) {}

void FailureLines::failed(std::string_view key, std::string_view line) {
  {
    std::lock_guard lock(mutex_);
    if (!said_.emplace(key).second) return;
  }
  // Called after the lock is released, so a slow sink does not block other keys.
  say(sink_, line);
}

void FailureLines::succeeded(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto it = said_.find(key); it != said_.end()) said_.erase(it);
}

}  // namespace bw::util

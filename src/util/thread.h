// Worker threads with a chosen stack size.
#pragma once

#include <cstddef>
#include <functional>

namespace bw::util {

inline constexpr size_t kWorkerStack = 2 * 1024 * 1024;
inline constexpr size_t kConfigStack = 8 * 1024 * 1024;

// Starts `body` on a new detached thread with `stack_bytes` of stack. False when the thread
// cannot be started. Exceptions escaping `body` end the process (as they would anywhere).
bool spawn_detached(std::function<void()> body, size_t stack_bytes = kWorkerStack);

// Starts `body` on a new thread with `stack_bytes` of stack and waits for it to end.
// False when the thread cannot be started.
bool run_joined(std::function<void()> body, size_t stack_bytes);

}  // namespace bw::util

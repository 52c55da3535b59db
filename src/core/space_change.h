// A once-set slot for the one callback the workspace watch calls. A second set is refused and
// its callback dropped.
#pragma once

#include <functional>
#include <mutex>

namespace bw::core {

class SpaceChangeHook {
 public:
  bool set(std::function<void()> callback);
  bool is_set() const;
  // Calls the callback, if one is set.
  void fire() const;

 private:
  mutable std::mutex mu_;
  std::function<void()> callback_;
};

}  // namespace bw::core

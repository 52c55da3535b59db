// One line on stderr for a failure the user should hear of, said once however often it
// repeats: quiet again only after a success, so a failure that comes back is said again.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace bw::util {

class FailureLine {
 public:
  using Sink = std::function<void(std::string_view line)>;
  // `sink` receives each line said; by default it goes to stderr.
  explicit FailureLine(Sink sink = {});

  // Says `line` unless this failure was already said since the last success. Thread-safe.
  void failed(std::string_view line);
  void succeeded();

 private:
  Sink sink_;
  std::atomic<bool> said_{false};
};

}  // namespace bw::util

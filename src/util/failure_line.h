// One line on stderr for a failure the user should hear of, said once however often it
// repeats: quiet again only after a success, so a failure that comes back is said again.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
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

// The same for failures told apart by a key (one per file, say): each key's failure is said
// once, and again only after that key has succeeded.
class FailureLines {
 public:
  explicit FailureLines(FailureLine::Sink sink = {});

  // Thread-safe.
  void failed(std::string_view key, std::string_view line);
  void succeeded(std::string_view key);

 private:
  FailureLine::Sink sink_;
  std::mutex mutex_;
  std::set<std::string, std::less<>> said_;
};

}  // namespace bw::util

#include "util/failure_line.h"

#include <cstdio>

namespace bw::util {

FailureLine::FailureLine(Sink sink) : sink_(std::move(sink)) {}

void FailureLine::failed(std::string_view line) {
  if (said_.exchange(true)) return;
  if (sink_) {
    sink_(line);
    return;
  }
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

void FailureLine::succeeded() { said_.store(false); }

}  // namespace bw::util

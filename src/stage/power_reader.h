// The power source read away from the stage loop. Asking the system may wait on the system bus
// for seconds; the loop asks for a reading and takes the newest finished one on a later tick,
// so a slow answer never holds up a tick. Until a read finishes the reading stays as it was.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/desktop.h"
#include "stage/stay_off.h"

namespace bw::stage {

// Where the reads run: on a worker thread of the reader's own (the program), or inline in
// request() (tests that step the loop tick by tick).
enum class PowerReads { OnWorker, Inline };

class PowerReader {
 public:
  PowerReader(platform::Desktop& desktop, PowerReads where);
  // Waits for a read under way to end (the desktop must outlive every read), then lets the
  // worker go.
  ~PowerReader();
  PowerReader(const PowerReader&) = delete;
  PowerReader& operator=(const PowerReader&) = delete;

  // Starts a read unless one is under way. Never waits for one on the worker.
  void request();
  // The reading of a read that finished since the last take; nullopt when none did.
  std::optional<PowerReading> take();

 private:
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    platform::Desktop* desktop = nullptr;
    bool wanted = false;
    bool busy = false;
    bool stop = false;
    std::optional<PowerReading> result;
  };
  static void work(const std::shared_ptr<Shared>& shared);

  PowerReads where_;
  std::shared_ptr<Shared> shared_;
  bool started_ = false;
};

}  // namespace bw::stage

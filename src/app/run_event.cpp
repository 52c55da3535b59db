/*
 * Vetoes exit requests without a code; code 0 counts as one.
 */
#include "app/run_event.h"

namespace bw::app {

bool on_run_event(std::optional<int> exit_code) { return !exit_code.has_value(); }

}  // namespace bw::app

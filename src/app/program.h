// The program's run: the built-in configuration built on a thread of its own, the real shell
// and desktop, the pack store and its asset provider, the cast and the dispatcher, then the
// event loop on the main thread for the life of the process. The shipped entry point runs it
// with the built-in configuration; test programs run it with their own.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "app/context.h"

namespace bw::app {

using ContextBuilder = std::function<std::expected<AppContext, std::string>()>;

// Never returns: ends the process with the event loop's exit code, or on a fatal start-up
// failure with its message.
[[noreturn]] void run_program(const ContextBuilder& build_context);

}  // namespace bw::app

// stage.log: the lines the stage pages report, one per message, in the app log directory.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/app.h"

namespace bw::stage {

// A stage.log larger than this is moved to stage.old.log before the next line.
inline constexpr uint64_t STAGE_LOG_MAX = 2 * 1024 * 1024;

// Appends `text` and a newline. Every failure is silent: the line is lost.
void append_stage_log(core::App& app, std::string_view text);

}  // namespace bw::stage

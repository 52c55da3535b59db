// Starting the new copy after an install: the program's own executable, resolved at start (the
// replaced file's /proc/self/exe names a deleted file afterwards), with ORRINVALE_HANDOFF=1 so
// it waits for our single-instance lock, and no descriptor of ours past the standard three (an
// inherited lock descriptor would make it wait on itself).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bw::updates {

// The environment for the new copy: `env` without any ORRINVALE_HANDOFF entry, then
// "ORRINVALE_HANDOFF=1".
std::vector<std::string> handoff_environment(const std::vector<std::string>& env);

// Starts `exe` without waiting for it; false when it could not be started.
bool spawn_handoff(const std::filesystem::path& exe);

// This program's executable with every symbolic link resolved; empty when it cannot be found.
std::filesystem::path own_executable();

// Whole milliseconds of input idle time, clamped to 32 bits; none for a value that is neither
// zero nor a positive finite number.
std::optional<uint32_t> idle_ms_from_seconds(std::optional<double> seconds);

}  // namespace bw::updates

// The power source: UPower over the system bus, else the kernel's power-supply class.
#pragma once

#include <string>

namespace bw::platform::freedesktop {

// "AC Power", "Battery Power" or "UPS Power"; empty when it cannot be told.
std::string read_power_source();

}  // namespace bw::platform::freedesktop

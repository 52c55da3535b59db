/*
 * Words a refusal, such as "save not allowed for window main".
 */
#include "platform/shell.h"

namespace bw::platform {

std::string refusal_text(const std::string& label, const std::string& name) {
  return name + " not allowed for window " + label;
}

}  // namespace bw::platform

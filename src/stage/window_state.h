// What each stage window's page has told us, kept in the app's stage member: the stage
// messages write it on the main thread, the stage loop reads it every tick.
#pragma once

#include "core/stage_shared.h"

namespace bw::stage {

using core::Box;
using core::StageWindowState;

}  // namespace bw::stage

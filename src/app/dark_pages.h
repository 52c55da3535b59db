// The pages' colour scheme follows the desktop's dark mode, as the desktop reads it: the
// colour-scheme portal first, then GTK's settings. The tray picture is tinted the same way.
#pragma once

#include "app/app.h"

namespace bw::app {

// [main] Shows the pages in the desktop's current scheme and keeps them in step with every
// change; the tray picture is tinted again on each change.
void follow_dark_mode(App& app);

}  // namespace bw::app

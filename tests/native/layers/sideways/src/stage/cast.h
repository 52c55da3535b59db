// A subsystem reaching into its neighbour.
#pragma once

#include "packs/store.h"

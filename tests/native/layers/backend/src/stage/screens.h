// A subsystem naming a platform backend.
#pragma once

#include "platform/x11/display.h"

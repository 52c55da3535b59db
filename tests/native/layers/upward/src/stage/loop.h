// A lower folder reaching up.
#pragma once

#include "app/root.h"

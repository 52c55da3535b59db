// A subsystem.
#pragma once

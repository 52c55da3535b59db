// The composition root.
#pragma once

#pragma once

// The window's name for the helper that the folder dialog shares.
#include "controls/bytes_qt.h"

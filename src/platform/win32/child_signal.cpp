#include "platform/process.h"

namespace platform {

void restoreDefaultChildSignal()
{
    // A Windows process ends its children's handles itself; no signal to reset.
}

} // namespace platform

// quit, q, exit: ask the host to end.

#include <geocmd/ged.h>

#include "ged_private.h"

int ged_quit_core(struct ged * /*gedp*/, int /*argc*/, const char * /*argv*/[]) {
    return GED_EXIT;
}

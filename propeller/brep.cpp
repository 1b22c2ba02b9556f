// Smooth B-rep blades.
#include "propeller.h"

namespace propeller {

void write_blade_brep(rt_wdb *, const std::string &, const PropellerOptions &, double)
{
    throw PropellerError("B-rep blade output is not available in this build");
}

}  // namespace propeller

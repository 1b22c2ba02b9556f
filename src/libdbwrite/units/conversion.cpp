// The library-wide factor from the caller's length unit to millimetres.

#include <dbwrite/wdb.h>
#include <zu/units.h>

extern "C" {

double mk_conv2mm = 1.0;
int mk_version = 5;

int mk_conversion(const char *units_string) {
    const double factor = zu_units_conversion(units_string);
    if (!(factor > 0.0)) return -1;
    mk_conv2mm = factor;
    return 0;
}

int mk_set_conversion(double val) {
    // NaN fails the comparison too.
    if (!(val > 0.0)) return -1;
    mk_conv2mm = val;
    return 0;
}

}  // extern "C"

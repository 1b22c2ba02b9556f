#pragma once
// Small helpers shared by the geometry tests.
#include <zn/defines.h>

// A point value that can be written in place where an API takes a point_t.
struct Pnt {
    fastf_t v[3];
    operator const fastf_t *() const { return v; }
};

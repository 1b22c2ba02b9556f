#pragma once
// Umbrella header of the numerics library.
#include <zn/defines.h>
#include <zn/encdec.h>
#include <zn/mat.h>
#include <zn/num.h>
#include <zn/persp.h>
#include <zn/poly.h>
#include <zn/quat.h>
#include <zn/sphmap.h>
#include <zn/tabdata.h>
#include <zn/vmath.h>

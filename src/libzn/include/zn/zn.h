#pragma once
// Umbrella header of the numerics library.
#include <zn/anim.h>
#include <zn/defines.h>
#include <zn/encdec.h>
#include <zn/mat.h>
#include <zn/noise.h>
#include <zn/num.h>
#include <zn/persp.h>
#include <zn/poly.h>
#include <zn/quat.h>
#include <zn/rand.h>
#include <zn/sobol.h>
#include <zn/sphmap.h>
#include <zn/tabdata.h>
#include <zn/vmath.h>
#include <zn/wavelet.h>

#pragma once
// The B-rep of a primitive without one of its own: its tessellation into a scratch NMG model,
// converted face by face.

#include <tracer/functab.h>

struct rt_db_internal;
struct zg_tess_tol;
struct zn_tol;

// Tessellates ip through its row into a new model and adds the model's faces to *b; a
// tessellation that fails converts nothing. The model is freed whole.
void rt_brep_from_tess(ON_Brep **b, struct rt_db_internal *ip, const struct zg_tess_tol *ttol,
                       const struct zn_tol *tol);

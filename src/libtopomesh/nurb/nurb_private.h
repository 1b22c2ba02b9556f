#pragma once
// Evaluation helpers shared by the NURBS sources of this library.

#include <topomesh/nmg.h>

/// The derivative in dir (0: u, 1: v) of the homogeneous surface at (u, v) into out, as the
/// derivative surface would give it, without building that surface. False (out untouched) when
/// the parameters or the mesh do not allow the direct form.
bool nurb_s_eval_diff(const struct face_g_snurb *srf, int dir, fastf_t u, fastf_t v, fastf_t *out);

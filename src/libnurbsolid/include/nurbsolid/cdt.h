#pragma once
// The watertight tessellation of a B-rep through a state: create a state for a B-rep, set its
// tolerances, tessellate, export the triangles, destroy. The state itself is opaque here; the
// records behind it are in nurbsolid/cdt_mesh.h.
#include <brepkit/brep.h>
#include <nurbsolid/export.h>
#include <zg/tol.h>

struct ON_Brep_CDT_Context;
struct zv_vlblock;
struct zu_list;
struct zu_color;

extern "C" {

/// A new tessellation state for the caller's B-rep (kept by pointer, not copied) and object name.
NS_EXPORT ON_Brep_CDT_Context *ON_Brep_CDT_Create(const ON_Brep *brep, const char *objname);
/// Frees the state and everything it owns; the caller's B-rep and name are untouched.
NS_EXPORT void ON_Brep_CDT_Destroy(ON_Brep_CDT_Context *s);
/// The object name given at creation, or "(NULL)".
NS_EXPORT const char *ON_Brep_CDT_ObjName(ON_Brep_CDT_Context *s);
/// The state's status code.
NS_EXPORT int ON_Brep_CDT_Status(ON_Brep_CDT_Context *s);
/// The working copy of the B-rep that the exported meshes refer to; null before tessellation.
NS_EXPORT ON_Brep *ON_Brep_CDT_Brep(ON_Brep_CDT_Context *s);
/// Stores the tolerances (null resets them to unset) and derives the working limits when the
/// working copy exists.
NS_EXPORT void ON_Brep_CDT_Tol_Set(ON_Brep_CDT_Context *s, const zg_tess_tol *t);
/// Copies the stored tolerances to t; with no state, sets t's nine values to -1.
NS_EXPORT void ON_Brep_CDT_Tol_Get(zg_tess_tol *t, const ON_Brep_CDT_Context *s);

/// Meshes the listed faces (all faces when face_cnt is 0 or faces is null) so that neighbouring
/// faces share their edge points; the first call also sets up the boundary of every face. 0 when
/// every face was meshed and the mesh is a closed solid, 1 when some faces were meshed (or the
/// mesh is not solid), -1 on failure.
NS_EXPORT int ON_Brep_CDT_Tessellate(ON_Brep_CDT_Context *s, int face_cnt, int *faces);

/// Refines the face meshes of several tessellated states where triangles of different B-reps pass
/// through each other, until no such triangle has an edge longer than the threshold or the time
/// limit (seconds) is spent. 0 when done, positive when the time ran out, -1 on bad input.
NS_EXPORT int ON_Brep_CDT_Ovlp_Resolve(ON_Brep_CDT_Context **s_a, int s_cnt, int timeout,
                                       double threshold);

/// The face meshes of the listed faces (all faces when face_count is 0 or face_list is null) as
/// a shared-vertex triangle list, optionally with per-corner normal indices and a normal array.
/// Arrays come from zu_calloc and belong to the caller. 0 on success; -1 on bad arguments, a
/// state without working copy, a selection without live triangles or normals asked where no
/// corner has one, with nothing allocated.
NS_EXPORT int ON_Brep_CDT_Mesh(int **faces, int *fcnt, double **vertices, int *vcnt,
                               int **face_normals, int *fncnt, double **normals, int *ncnt,
                               ON_Brep_CDT_Context *state, int face_count, const int *face_list);

/// Draws the live triangles of every face into the vlist chain of the colour in vbp, taking
/// chunks from vlfree first: mode 0 shaded triangles with vertex normals, mode 1 wireframe, other
/// modes nothing. 0 after drawing; -1 for a null or unconvertible colour, a negative mode or no
/// chain for the colour.
NS_EXPORT int ON_Brep_CDT_VList(struct zv_vlblock *vbp, struct zu_list *vlfree, struct zu_color *c,
                                int mode, ON_Brep_CDT_Context *s);
}

#pragma once
// A stand-alone face mesh for replaying a tessellation failure: create it, load a cdtmesh dump
// into it, repair it, destroy it.
#include <nurbsolid/export.h>

struct cdt_bmesh;

extern "C" {

/// A new handle holding an empty face mesh, stored through b; 0, or -1 when b is null.
NS_EXPORT int cdt_bmesh_create(struct cdt_bmesh **b);
/// Frees the handle and its mesh; a null handle is ignored.
NS_EXPORT void cdt_bmesh_destroy(struct cdt_bmesh *b);
/// Reads the cdtmesh file into the handle's mesh; 0 when the file was handed to the reader
/// (whatever it reported), -1 for a null argument or a file that does not exist.
NS_EXPORT int cdt_bmesh_deserialize(const char *fname, struct cdt_bmesh *b);
/// Repairs the handle's mesh; 0 when the repair succeeded, 1 when it did not, -1 for no handle.
NS_EXPORT int cdt_bmesh_repair(struct cdt_bmesh *b);
}

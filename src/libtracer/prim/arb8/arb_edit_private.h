#pragma once
// Shared by the ARB shape operations and the ARB editor.

#include <tracer/prim/arb8.h>
#include <tracer/prim/arb8_edit.h>
#include <zn/defines.h>

struct rt_edit;
struct zu_vls;

namespace arb8 {

// One row of an edge-move table: the edge (or -1, -1 and the moved point), the faces its ends
// come to lie on, up to three plane rebuilds (face, then three stored points; face 9 rebuilds
// every plane, face 8 makes the next up to three entries faces rebuilt from their first three
// points; -1 ends the list) and up to two vertices recomputed from their planes.
struct EdgeMove {
    const char *label;
    short v1, v2;
    short moved_point;
    short f1, f2;
    short rebuild[12];
    short recompute[2];
};

// The edge-move table of a type (4..8) and its row count; null and 0 for another type.
const EdgeMove *edge_moves(int type, int *count);

// The type's repeat rule: the stored points that the form repeats are set from their originals.
void apply_repeat_rule(rt_arb_internal *arb, int type);

// The tolerance to use: tol, or the standard one when it is null.
const zn_tol *tol_or_std(const zn_tol *tol);

}  // namespace arb8

// The type an edit works with (context option "type" included); 0 when refused (with a message
// when msg is given).
int arb_edit_type(struct zu_vls *msg, struct rt_edit *s, const struct rt_arb_internal *arb,
                  int arb_type, const struct zn_tol *tol);

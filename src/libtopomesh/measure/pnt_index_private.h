#pragma once
// A point index over the vertices of one model, open for the length of one long operation (the
// cracking of two shells, say) that looks up vertices by point many times while it adds new
// ones. While a scope is open on a model, `nmg_find_pnt_in_model` on that model answers "none"
// from the index when no vertex point lies within the tolerance of the point asked about, and
// walks the model as usual otherwise, so its answers are those of the walk.
//
// The index holds every vertex point of the model when the scope opens and every point given
// to a vertex through `nmg_vertex_gv` (or `nmg_vertex_g`) on this thread while it is open.
// Points of vertices that are killed stay behind; they only send a look-up to the walk. The
// opener promises that, while the scope is open, vertex points of the model change through
// `nmg_vertex_gv` alone (no direct writes to a `vertex_g`, no records merged in from another
// model). Scopes belong to the thread that opens them and may nest.

#include <topomesh/export.h>
#include <topomesh/nmg.h>
#include <zn/defines.h>

struct zn_tol;

namespace nmgmisc {

class NMG_EXPORT PntIndexScope {
   public:
    PntIndexScope(const struct model *m, const struct zn_tol *tol);
    ~PntIndexScope();
    PntIndexScope(const PntIndexScope &) = delete;
    PntIndexScope &operator=(const PntIndexScope &) = delete;

    struct Index;

   private:
    Index *idx_;
};

// Records pt in every index open on this thread (called when a vertex gets a point).
NMG_EXPORT void pnt_index_note(const point_t pt);

// False when an index open on this thread for m shows that no vertex point of m lies within
// tol of pt; true when one may (or when no index can tell).
bool pnt_index_may_hold(const struct model *m, const point_t pt, const struct zn_tol *tol);

}  // namespace nmgmisc

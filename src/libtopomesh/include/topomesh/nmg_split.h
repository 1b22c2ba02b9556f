#pragma once
// Putting a vertex into the middle of an edge and taking it out again: splitting an edgeuse pair
// or a whole radial edge, breaking an edge while both halves keep its line, inserting a
// zero-length edge, and merging two collinear edges back into one. None of these computes or
// changes a vertex position; a vertex made by a split has no point until the caller gives it one.

#include <topomesh/nmg.h>
#include <zn/defines.h>

ZU_EXTERN_C_BEGIN

/** Splits the edgeuse pair of oldeu at v (a new vertex when NULL); oldeu then runs from its start
 *  to v and the returned edgeuse from v to oldeu's old end. With share nonzero both halves use
 *  oldeu's edge geometry, else the new edge between v and the old end has none. */
NMG_EXPORT struct edgeuse *nmg_eusplit(struct vertex *v, struct edgeuse *oldeu, int share);

/** Splits eu's edge and all its radial uses at v (a new vertex when NULL); returns the edgeuse
 *  running from v to eu's end vertex. */
NMG_EXPORT struct edgeuse *nmg_esplit(struct vertex *v, struct edgeuse *eu, int share);

/** nmg_esplit with both halves keeping eu's line (or no geometry). For a loop edge eu keeps its
 *  start and the result is the new edgeuse from v; for a wire edge the result is eu itself, now
 *  running from v to its old end. */
NMG_EXPORT struct edgeuse *nmg_ebreak(struct vertex *v, struct edgeuse *eu);

/** nmg_ebreak, then (v given) each half joined radially with any other edge between its two
 *  vertices. */
NMG_EXPORT struct edgeuse *nmg_ebreaker(struct vertex *v, struct edgeuse *eu,
                                        const struct zn_tol *tol);

/** Breaks the edges of eu1 and eu2 at one new vertex (without a point) and returns it. */
NMG_EXPORT struct vertex *nmg_e2break(struct edgeuse *eu1, struct edgeuse *eu2);

/** Inserts a zero-length edgeuse pair at eu's start vertex just before eu in its loop; returns
 *  the new edgeuse. Wire edgeuses are refused fatally. */
NMG_EXPORT struct edgeuse *nmg_eins(struct edgeuse *eu);

/** Merges eu's edge with the edge after it in its loop into one edge; 0 when done, a negative
 *  code when refused (nothing is changed then). */
NMG_EXPORT int nmg_unbreak_edge(struct edgeuse *eu);

/** nmg_unbreak_edge that ignores uses of the middle vertex in other shells, has no count test and
 *  refuses (rather than stops) when eu and its mate use different geometry. */
NMG_EXPORT int nmg_unbreak_shell_edge_unsafe(struct edgeuse *eu);

ZU_EXTERN_C_END

#pragma once
// Boolean evaluation: once both shells are classified against each other, an operation's action
// table decides, per classification code, which faces, loops, edges and vertices survive.

#include <topomesh/export.h>
#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>

ZU_EXTERN_C_BEGIN

/* ---- Boolean operation codes ---- */
#define NMG_BOOL_SUBTRACT 1  /* A - B */
#define NMG_BOOL_UNION 2     /* A u B */
#define NMG_BOOL_INTERSECT 4 /* A n B */

/* ---- What the action tables do with an element of a given class ---- */
#define BACTION_KILL 1
#define BACTION_RETAIN 2
#define BACTION_RETAIN_AND_FLIP 3

/** Evaluates Boolean op (NMG_BOOL_SUBTRACT, _UNION or _INTERSECT) on shells sA and sB,
 *  classified into classlist[0..3] (sA against sB) and classlist[4..7] (sB against sA): kills
 *  the elements the operation discards, joins what is left of sB into sA (sB is freed) and removes
 * redundancies. For a subtraction sB is turned inside out first. */
NMG_EXPORT void nmg_evaluate_boolean(struct shell *sA, struct shell *sB, int op, char **classlist,
                                     struct zu_list *vlfree, const struct zn_tol *tol);

/** Stops the process when the face loop lu runs against its faceuse's normal (its orientation
 *  flag disagrees with its geometry). */
NMG_EXPORT void nmg_ck_lu_orientation(const struct loopuse *lu, const struct zn_tol *tol);

ZU_EXTERN_C_END

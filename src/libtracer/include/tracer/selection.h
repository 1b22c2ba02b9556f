#pragma once
// Selections: what an editor picks on an object with a ray and the operations it then applies.
// The find-selections slot of a row answers a set of selections; the process-selection slot applies
// an operation to one of them. What a selection holds is the row's own business.

#include <tracer/export.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/ptbl.h>

ZU_EXTERN_C_BEGIN

// One picked item: a pointer to the row's own selection object.
struct rt_selection {
    void *obj;
};

// The selections a query found, nearest first, and the function that frees one of them (its
// object and the rt_selection itself). The caller owns the set and frees each entry through
// `free_selection`.
struct rt_selection_set {
    struct zu_ptbl selections;  // rt_selection pointers
    void (*free_selection)(struct rt_selection *selection);
};

// The picking ray of a query.
struct rt_selection_query {
    point_t start;  // start point
    vect_t dir;     // direction
};

// Operation codes of rt_selection_operation.
#define RT_SELECTION_NOP 0
#define RT_SELECTION_TRANSLATION 1

// An operation on a selection: its code and, for a translation, the offsets.
struct rt_selection_operation {
    int type;  // RT_SELECTION_NOP or RT_SELECTION_TRANSLATION
    struct {
        fastf_t dx, dy, dz;
    } translation;
};

ZU_EXTERN_C_END

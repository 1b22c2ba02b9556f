#pragma once
// The path walk shared by the path listing and evaluation commands and by the object-bounds
// helper: ged_trace walks a combination tree depth first, matching the primitives it reaches
// against a wanted path and accumulating the member matrices along the way.

#include <geocmd/defines.h>
#include <zn/defines.h>

struct directory;

ZU_EXTERN_C_BEGIN

/// Nesting limit of the walk, and the room for wanted path elements.
#define GED_TRACE_MAX_DEPTH 12

/// What ged_trace writes: 0 sum, 1 paths, 2 evaluate, 3 sum without member matrices below the
/// wanted path.
#define GED_TRACE_SUM 0
#define GED_TRACE_PATHS 1
#define GED_TRACE_EVAL 2
#define GED_TRACE_SUM_NOMAT 3

/// The record of one walk; owned by the caller and zero-filled before use.
struct ged_trace_data {
    struct ged *gedp;                                ///< context whose result gets the output
    struct directory *path[GED_TRACE_MAX_DEPTH];     ///< the walk's current path
    struct directory *wanted[GED_TRACE_MAX_DEPTH];   ///< the path to match
    mat_t matrix;                                    ///< accumulated matrix of the last match
    int wanted_len;                                  ///< number of wanted elements
    int found;                                       ///< 1 once a primitive matched
    int mode;                                        ///< GED_TRACE_SUM .. GED_TRACE_SUM_NOMAT
};

/// Walks depth first from dp at path position pathpos with the accumulated matrix, matching
/// the primitives reached against the wanted path of the record (see the mode constants);
/// output goes into the result of the record's context.
GED_EXPORT void ged_trace(struct directory *dp, int pathpos, const mat_t old_xlate,
                          struct ged_trace_data *gtdp, int verbose);

ZU_EXTERN_C_END

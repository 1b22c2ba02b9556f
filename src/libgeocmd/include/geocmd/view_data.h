#pragma once
// The data overlays of a view reached by the scripting binding: the data lines command and
// the exchange of data polygons with sketch objects, their overlap test and their hatch fill.

#include <stddef.h>
#include <geocmd/defines.h>
#include <zn/defines.h>

struct ged;
struct zv_data_polygon_state;
struct zg_polygon;

ZU_EXTERN_C_BEGIN

/// data_lines and sdata_lines: reports and edits the plain or the "s" data lines of the
/// current view (the first letter of argv[0] chooses); 0, 1 error, 2 help.
GED_EXPORT int ged_view_data_lines(struct ged *gedp, int argc, const char *argv[]);

/// Writes polygon poly_ind of the state as a new sketch named sname; 0, or 1 on any failure.
GED_EXPORT int ged_export_polygon(struct ged *gedp, struct zv_data_polygon_state *pstate,
                                  size_t poly_ind, const char *sname);

/// Reads the sketch at path sname as a new polygon of model-space contours (the caller frees
/// it with zg_polygon_free and zu_free), or null.
GED_EXPORT struct zg_polygon *ged_import_polygon(struct ged *gedp, const char *sname);

/// 1 when the two polygons overlap in the current view's plane, else 0; 1 also without a
/// database or a view.
GED_EXPORT int ged_polygons_overlap(struct ged *gedp, struct zg_polygon *polyA,
                                    struct zg_polygon *polyB);

/// Writes the hatch segments that fill poly in the current view into the result string as
/// "{x y z} " model points, two per segment; vfilldir is normalised in place.
GED_EXPORT void ged_polygon_fill_segments(struct ged *gedp, struct zg_polygon *poly,
                                          fastf_t vfilldir[2], fastf_t vfilldelta);

ZU_EXTERN_C_END

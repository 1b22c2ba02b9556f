#pragma once
// Snapping of pointer input to drawn segments, data-line crossings and the reference grid.

#include <zn/defines.h>
#include <zv/export.h>
#include <zv/view.h>

ZU_EXTERN_C_BEGIN

/// Bits of zv_settings.snap_flags; 0 considers everything.
#define ZV_SNAP_SHARED 0x01  ///< the view set's shared tables
#define ZV_SNAP_LOCAL 0x02   ///< the view's own tables
#define ZV_SNAP_DB 0x04      ///< database objects
#define ZV_SNAP_VIEW 0x08    ///< view-only objects
#define ZV_SNAP_DATA 0x10    ///< the data lines

/// Snaps model point p to the nearest drawn segment within tolerance; 1 with out set, else 0.
ZV_EXPORT int zv_snap_lines_3d(point_t out, const struct zview *v, const point_t p);

/// As zv_snap_lines_3d for a point in normalised view coordinates; 1 when snapped.
ZV_EXPORT int zv_snap_lines_2d(struct zview *v, fastf_t *vx, fastf_t *vy);

/// Moves the view centre onto the nearest segment and updates the view.
ZV_EXPORT void zv_view_center_linesnap(struct zview *v);

/// Rounds a normalised view point to the grid; 1 when done, 0 otherwise.
ZV_EXPORT int zv_snap_grid_2d(struct zview *v, fastf_t *vx, fastf_t *vy);

ZU_EXTERN_C_END

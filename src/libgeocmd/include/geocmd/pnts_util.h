#pragma once
// Point-cloud point helpers: the format strings of the eight point kinds, per-letter setters,
// and the allocation, list set-up, insertion and copying of point records.

#include <geocmd/export.h>
#include <tracer/prim/pnts.h>
#include <zn/defines.h>

ZU_EXTERN_C_BEGIN

/// The default format string of a point kind ("xyz" ... "xyzijksrgb"); null for any other.
GED_EXPORT const char *_ged_pnt_default_fmt_str(rt_pnt_type type);

/// Per-letter setters: each sets one member of a point of the kind when the kind has it and the
/// letter names it ('x' 'y' 'z', 'r' 'g' 'b', 's', 'i' 'j' 'k'); otherwise nothing.
GED_EXPORT void _ged_pnt_v_set(void *point, rt_pnt_type type, char key, fastf_t val);
GED_EXPORT void _ged_pnt_c_set(void *point, rt_pnt_type type, char key, fastf_t val);
GED_EXPORT void _ged_pnt_s_set(void *point, rt_pnt_type type, char key, fastf_t val);
GED_EXPORT void _ged_pnt_n_set(void *point, rt_pnt_type type, char key, fastf_t val);

/// The kind named by the letters of a format string; RT_PNT_UNKNOWN for null, empty or a string
/// without all of x, y and z.
GED_EXPORT rt_pnt_type _ged_pnts_fmt_type(const char *fmt);

/// The kind guessed from a count of numbers per line (6 and 7 are ambiguous and log a warning).
GED_EXPORT rt_pnt_type _ged_pnts_fmt_guess(int numcnt);

/// 1 when the count is the kind's count of numbers per line, else 0.
GED_EXPORT int _ged_pnts_fmt_match(rt_pnt_type type, int numcnt);

/// Makes the cloud's (already allocated) head record an empty list.
GED_EXPORT void _ged_pnts_init_head_pnt(struct rt_pnts_internal *pnts);

/// A new zero-filled point record of the kind; null for any other kind.
GED_EXPORT void *_ged_pnts_new_pnt(rt_pnt_type type);

/// Links the point in right after the cloud's head, so the newest point comes first.
GED_EXPORT void _ged_pnts_add(struct rt_pnts_internal *pnts, void *point);

/// A new record of the kind with every member of the point copied; null for any other kind.
GED_EXPORT void *_ged_pnts_dup(void *point, rt_pnt_type type);

ZU_EXTERN_C_END

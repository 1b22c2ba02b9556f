#pragma once
// The default key point of an object and the consistency check of a full path.

#include <geocmd/defines.h>
#include <zn/defines.h>

struct db_full_path;
struct ged;
struct rt_db_internal;

ZU_EXTERN_C_BEGIN

/// The default key point of an object's internal form, chosen by its primitive kind and placed
/// by mat; 0 with the point written, 1 for a kind without one ("get_solid_keypoint:
/// unrecognized solid type" in the result).
GED_EXPORT int _ged_get_solid_keypoint(struct ged *gedp, point_t rpt,
                                       const struct rt_db_internal *ip, const mat_t mat);

/// 0 when every element of the path is a member of the combination before it, else 1.
GED_EXPORT int ged_path_validate(struct ged *gedp, const struct db_full_path *path);

ZU_EXTERN_C_END

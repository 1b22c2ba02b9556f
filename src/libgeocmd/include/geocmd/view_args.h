#pragma once
// Argument parsers shared by the commands that rotate, translate or scale the view or an
// object; the material density reader; and the world-space bounds of one object path.

#include <geocmd/defines.h>
#include <zn/defines.h>

struct analyze_densities;
struct ged_trace_data;

ZU_EXTERN_C_BEGIN

/// "[-m|-v] x y z" (or one "x y z" word): the coordinate selector ('m' or 'v', else the view's
/// default) and the rotation of the negated angles in degrees about X, Y and Z.
GED_EXPORT int ged_rot_args(struct ged *gedp, int argc, const char *argv[], char *coord,
                            mat_t rmat);
/// "x y z angle": the rotation by angle degrees about the unitized axis through the origin.
GED_EXPORT int ged_arot_args(struct ged *gedp, int argc, const char *argv[], mat_t rmat);
/// "[-m|-v] x y z" (or one "x y z" word): the coordinate selector and the translation vector.
GED_EXPORT int ged_tra_args(struct ged *gedp, int argc, const char *argv[], char *coord,
                            vect_t tvec);
/// "sf" or "sfx sfy sfz": one factor into sf1, or three into sf1, sf2 and sf3.
GED_EXPORT int ged_scale_args(struct ged *gedp, int argc, const char *argv[], fastf_t *sf1,
                              fastf_t *sf2, fastf_t *sf3);

/// Reads the material density table from the first source that exists: the file name, the
/// database object "_DENSITIES", ".density" beside the database file, then "~/.density".
/// GED_OK hands the new table (the caller destroys it) and, when pname is given, a new copy of
/// the source's name (freed with zu_free); with fault_tolerant set, bad lines are skipped.
GED_EXPORT int _ged_read_densities(struct analyze_densities **dens, char **pname,
                                   struct ged *gedp, const char *filename, int fault_tolerant);

/// The world-space bounding box of the object path named by argv (one '/'-separated word, or
/// one word per element), placed by its path matrices; the bounds stay at (1e73, ...) and
/// (-1e73, ...) on failure. gtdp is the caller's walk record.
GED_EXPORT int _ged_get_obj_bounds2(struct ged *gedp, int argc, const char *argv[],
                                    struct ged_trace_data *gtdp, point_t rpp_min,
                                    point_t rpp_max);

ZU_EXTERN_C_END

#pragma once
// Material density tables: id, density and name of every material, read from and written to the
// density text (one material a line: id, density in g/cm^3, name; '#' starts a comment).

#include <measure/export.h>
#include <zu/export.h>
#include <zu/vls.h>

ZU_EXTERN_C_BEGIN

struct analyze_densities_impl;

/// A density table handle; `i` is null while the handle holds no table.
struct analyze_densities {
    struct analyze_densities_impl *i;
};

/// Stores a new handle with an empty table at *a; -1 for a null address, else 0.
MEASURE_EXPORT int analyze_densities_create(struct analyze_densities **a);

/// Gives the handle a new empty table; -1 for a null handle, else 0.
MEASURE_EXPORT int analyze_densities_init(struct analyze_densities *a);

/// Frees every entry and the table; the handle is left without a table.
MEASURE_EXPORT void analyze_densities_clear(struct analyze_densities *a);

/// Clears the table and frees the handle; null is ignored.
MEASURE_EXPORT void analyze_densities_destroy(struct analyze_densities *a);

/// Stores (or replaces) the name and density of an id; 0, or -1 when refused.
MEASURE_EXPORT int analyze_densities_set(struct analyze_densities *a, long id, const char *name,
                                         double density, struct zu_vls *msgs);

/// Reads density text (densities divided by 1000 as stored); returns the entries stored. Each bad
/// line appends its messages to msgs and adds 1 to *ecnt (when given).
MEASURE_EXPORT long analyze_densities_load(struct analyze_densities *a, const char *buff,
                                           struct zu_vls *msgs, int *ecnt);

/// Writes the table as density text into a new string at *buff (freed with zu_free); its length,
/// or 0 when there is nothing to write.
MEASURE_EXPORT long analyze_densities_write(char **buff, struct analyze_densities *a);

/// The density of an id; -1 when the id has no entry.
MEASURE_EXPORT double analyze_densities_density(struct analyze_densities *a, long id);

/// A new copy of the id's name (freed with zu_free), or null when the id has no entry.
MEASURE_EXPORT char *analyze_densities_name(struct analyze_densities *a, long id);

/// The ids stored under a name: their count n; with an array of capacity max the first ids are
/// stored and the result is n when they all fit, else max - n.
MEASURE_EXPORT long analyze_densities_id(long *ids, long max, struct analyze_densities *a,
                                         const char *name);

/// The id after `id` in ascending order (the first one for id < 0); -1 at the end or when the id
/// has no entry.
MEASURE_EXPORT long analyze_densities_next(struct analyze_densities *a, long id);

ZU_EXTERN_C_END

#pragma once
// The material commands: shader, colour and inheritance of combinations with the density table
// subcommands (mater), material objects (material) and the region-id colour table (color,
// edcolor, prcolor, rmap).

#include <stdio.h>

#include <geocmd/ged.h>

int ged_mater_core(struct ged *gedp, int argc, const char *argv[]);
int ged_material_core(struct ged *gedp, int argc, const char *argv[]);
int ged_color_core(struct ged *gedp, int argc, const char *argv[]);
int ged_edcolor_core(struct ged *gedp, int argc, const char *argv[]);
int ged_prcolor_core(struct ged *gedp, int argc, const char *argv[]);
int ged_rmap_core(struct ged *gedp, int argc, const char *argv[]);

/// The usage text of mater, shared by its density subcommands.
extern const char *const _ged_mater_usage;

/// The density subcommands of mater: argv[1] is the subcommand.
int _ged_mater_density(struct ged *gedp, int argc, const char *argv[]);
/// mater -d audit and mater -d map (argv[1] is "audit" or "map").
int _ged_mater_audit(struct ged *gedp, int argc, const char *argv[]);
int _ged_mater_map(struct ged *gedp, int argc, const char *argv[]);

struct analyze_densities;

/// Loads a density file into a new table: 1 with *out set (the caller destroys it), 0 when the
/// file does not exist, -1 when it cannot be mapped, -2 when it holds no entry, -3 when some line
/// is bad; msgs (may be null) collects the parser's messages.
int _ged_density_file_load(const char *path, struct analyze_densities **out, struct zu_vls *msgs);

/// Reads an edited colour-table file (header line, then "low high r g b" lines) from fp and, when
/// the header is intact, replaces the database's colour table by its good lines. Messages start
/// with prefix. GED_OK, or GED_ERROR with the table unchanged when the header is damaged.
GED_EXPORT int _ged_color_apply_edits(struct ged *gedp, FILE *fp, const char *prefix);

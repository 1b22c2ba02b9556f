#pragma once
// The analysis commands that work inside the library: analyze, gdiff, voxelize and bb (the
// static table names them).

#include <geocmd/ged.h>

int ged_analyze_core(struct ged *gedp, int argc, const char *argv[]);
int ged_gdiff_core(struct ged *gedp, int argc, const char *argv[]);
int ged_voxelize_core(struct ged *gedp, int argc, const char *argv[]);
int ged_bb_core(struct ged *gedp, int argc, const char *argv[]);

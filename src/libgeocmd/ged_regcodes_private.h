#pragma once
// The region code commands: a region's id, air code, material code and los as a text file.

#include <geocmd/ged.h>

int ged_wcodes_core(struct ged *gedp, int argc, const char *argv[]);
int ged_rcodes_core(struct ged *gedp, int argc, const char *argv[]);
int ged_edcodes_core(struct ged *gedp, int argc, const char *argv[]);

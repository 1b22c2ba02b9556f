#pragma once
// Helpers shared by the polygon, triangulation and mesh sources: plot3 record writing.
#include <stdio.h>

namespace zg::detail {

// Writes a colour record 'C' r g b (low eight bits of each).
void plot_color(FILE *fp, int r, int g, int b);
// Writes one 25-byte move ('O') or draw ('Q') record of a 3D point in network-order doubles;
// a short write reports the system error for "fwrite" and is otherwise ignored.
void plot_point(FILE *fp, char cmd, double x, double y, double z);

}  // namespace zg::detail

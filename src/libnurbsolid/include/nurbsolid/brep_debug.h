#pragma once
// Debug output and small utilities of the B-rep library: intersection event dumps, TikZ
// wireframes, plot3 boxes and planes, control-vertex nudges and type words.
#include <brepkit/brep.h>
#include <brepkit/ssx_event.h>
#include <brepkit/text_log.h>
#include <nurbsolid/export.h>

#include <cstdio>

/// Writes the event; the log's indentation afterwards is what it was before.
NS_EXPORT void DumpSSXEvent(ON_SSX_EVENT &x, ON_TextLog &text_log);
/// Appends TikZ coordinates for the vertices and draw commands for the edges; always true.
NS_EXPORT bool ON_BrepTikz(ON_String &s, const ON_Brep *brep, const char *color, const char *prefix);
/// Draws the twelve edges of the box as four closed paths.
NS_EXPORT void ON_BoundingBox_Plot(FILE *pf, ON_BoundingBox &bb);
/// Draws a 20 x 20 square of the plane in a random colour, with its diagonals and normal.
NS_EXPORT void ON_Plane_Plot(FILE *pf, ON_Plane &plane);
/// Moves control vertex (i, j) of NURBS surface surface_index by (dx, dy, dz): 0 done, -1 bad
/// index or null surface, -2 not a NURBS surface, -3 no such control vertex.
NS_EXPORT int brep_translate_scv(ON_Brep *brep, int surface_index, int i, int j, double dx, double dy, double dz);
/// The word for an object type, "unknown" for values without one.
NS_EXPORT const char *ON_ObjectTypeToString(ON::object_type type);
/// Sets min to the largest double and max to its negative in every coordinate.
NS_EXPORT void ON_MinMaxInit(ON_3dPoint *min, ON_3dPoint *max);
/// Where the line meets the plane; a parallel line gives all coordinates -DBL_MAX when it lies
/// in the plane, else +DBL_MAX.
NS_EXPORT ON_3dPoint ON_LinePlaneIntersect(ON_Line &line, ON_Plane &plane);

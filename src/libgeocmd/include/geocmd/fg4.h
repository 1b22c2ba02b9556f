#pragma once
// Import of one FASTGEN4 section (GRID, CTRI and CQUAD cards) as a BoT object.

#include <geocmd/export.h>
#include <zu/export.h>

struct rt_wdb;

ZU_EXTERN_C_BEGIN

/// argv: command name, object name, section text. Writes the object through wdbp; 0, or 1
/// (logged, nothing written) for a wrong argument count, a bad grid id, a section without
/// faces or a failed write.
GED_EXPORT int wdb_importFg4Section_cmd(struct rt_wdb *wdbp, int argc, const char *argv[]);

/// Appends one face (grid ids, position, thickness in mm) to the section being imported.
GED_EXPORT void Add_bot_face(int pt1, int pt2, int pt3, int pos, double thick);

ZU_EXTERN_C_END

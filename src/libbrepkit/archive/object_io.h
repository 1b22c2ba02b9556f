#pragma once
// Layouts of the object classes beside the curves, surfaces and B-reps: meshes, points and
// instance references. The readers take the layout version already read.
#include <brepkit/archive.h>

class ON_Mesh;
class ON_Point;
class ON_InstanceRef;

namespace bk_archive {

extern const ON_UUID kMeshId;
extern const ON_UUID kPointId;
extern const ON_UUID kInstanceRefId;

/// 1 read, 0 failure (with a line in the archive's log).
int read_mesh(ON_BinaryArchive &a, int major, int minor, ON_Object **object);
int read_point(ON_BinaryArchive &a, int major, int minor, ON_Object **object);
int read_instance_ref(ON_BinaryArchive &a, int major, int minor, ON_Object **object);
bool write_mesh(ON_BinaryArchive &a, const ON_Mesh &mesh);
bool write_point(ON_BinaryArchive &a, const ON_Point &point);
bool write_instance_ref(ON_BinaryArchive &a, const ON_InstanceRef &ref);

}  // namespace bk_archive

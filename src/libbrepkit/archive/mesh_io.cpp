// Meshes, points and instance references in 3dm archives. A mesh is written in the layout that
// 3dm readers of versions 4 to 8 take: counts, parameter and box fields, the faces as indices of
// the smallest width that holds the vertex count, then the vertices and vertex normals as
// compressed float buffers.
#include "object_io.h"

#include <brepkit/mesh.h>

#include <cstring>
#include <memory>

namespace bk_archive {

const ON_UUID kMeshId = ON_UuidFromString("4ed7d4e4-e947-11d3-bfe5-0010830122f0");
const ON_UUID kPointId = ON_UuidFromString("c3101a1d-f157-11d3-bfe7-0010830122f0");
const ON_UUID kInstanceRefId = ON_UuidFromString("f9cfb638-b9d4-4340-87e3-c56e7865d96a");

namespace {

// The claimed size of a compressed buffer must be one a buffer of the bytes left can hold.
constexpr uint64_t kMaxInflation = 1100;
constexpr unsigned int kAnonymousChunk = 0x40008000u;

// Fields of the mesh layout that this toolkit does not keep, as a new mesh has them: the
// surface and packed texture domains (unset), the surface scale, and the vertex, normal and
// texture boxes (empty).
constexpr double kUnset = -1.23432101234321e+308;
constexpr float kEmptyBox[16] = {1, 1, 1, -1, -1, -1, 1, 1, 1, -1, -1, -1, 1, 1, -1, -1};
// The texture mapping tag after the buffers, in an anonymous chunk: its layout version, the nil
// mapping, a mapping type of 0, the identity transform and a CRC of 0.
const unsigned char kMappingTag[28] = {1, 0, 0, 0, 1, 0, 0, 0};

template <class T>
bool read_float_buffer(ON_BinaryArchive &a, int count, int floats, ON_SimpleArray<T> &out, const char *what) {
    size_t size = 0;
    if (!a.ReadCompressedBufferSize(&size)) return false;
    const uint64_t want = static_cast<uint64_t>(count) * static_cast<uint64_t>(floats) * 4u;
    if (size != 0 && size != want) return a.Fail("a mesh's %s buffer holds %zu bytes, not %llu", what, size,
                                                 static_cast<unsigned long long>(want));
    if (size / kMaxInflation > a.BytesLeftInChunk()) return a.Fail("a mesh's %s buffer does not fit", what);
    std::vector<float> f(size / 4);
    bool failed = false;
    if (!a.ReadCompressedBuffer(size, f.data(), &failed)) return false;
    out.Empty();
    if (size == 0) return true;
    out.SetCount(count);
    std::memcpy(out.Array(), f.data(), size);
    return true;
}

template <class T>
bool write_float_buffer(ON_BinaryArchive &a, const ON_SimpleArray<T> &v, int expected) {
    if (v.Count() != expected || expected == 0) return a.WriteCompressedBuffer(0, nullptr);
    return a.WriteCompressedBuffer(static_cast<size_t>(v.Count()) * sizeof(T), v.Array());
}

}  // namespace

int read_mesh(ON_BinaryArchive &a, int major, int minor, ON_Object **object) {
    (void)minor;
    if (major != 3) return a.Fail("mesh layout version %d.%d is not known", major, minor), 0;
    int vcount = 0, fcount = 0;
    if (!a.ReadInt(&vcount) || !a.ReadInt(&fcount)) return 0;
    if (vcount < 0 || fcount < 0 || static_cast<uint64_t>(fcount) > a.BytesLeftInChunk() / 4 ||
        static_cast<uint64_t>(vcount) / 12 / kMaxInflation > a.BytesLeftInChunk())
        return a.Fail("a mesh of %d vertices and %d faces does not fit", vcount, fcount), 0;
    unsigned char skipped[144];
    int closed = 0, reserved = 0, isize = 0;
    unsigned char flag = 0;
    if (!a.ReadByte(sizeof skipped, skipped) || !a.ReadInt(&closed) || !a.ReadInt(&reserved) || !a.ReadChar(&flag) ||
        !a.ReadInt(&isize))
        return 0;
    if (isize != 1 && isize != 2 && isize != 4) return a.Fail("mesh faces of %d-byte indices", isize), 0;
    const uint64_t face_bytes = static_cast<uint64_t>(fcount) * 4u * static_cast<uint64_t>(isize);
    if (face_bytes > a.BytesLeftInChunk()) return a.Fail("a mesh's %d faces run past its chunk", fcount), 0;
    auto mesh = std::make_unique<ON_Mesh>();
    std::vector<unsigned char> raw(static_cast<size_t>(face_bytes));
    if (!a.ReadByte(raw.size(), raw.data())) return 0;
    mesh->m_F.SetCount(fcount);
    for (int f = 0; f < fcount; ++f)
        for (int k = 0; k < 4; ++k) {
            const unsigned char *p = raw.data() + (static_cast<size_t>(f) * 4 + static_cast<size_t>(k)) * isize;
            uint32_t v = 0;
            for (int b = 0; b < isize; ++b) v |= uint32_t(p[b]) << (8 * b);
            if (v >= static_cast<uint32_t>(vcount))
                return a.Fail("mesh face %d names vertex %u of %d", f, v, vcount), 0;
            mesh->m_F[f].vi[k] = static_cast<int>(v);
        }
    if (!read_float_buffer(a, vcount, 3, mesh->m_V, "vertex") || !read_float_buffer(a, vcount, 3, mesh->m_N, "normal"))
        return 0;
    if (mesh->m_V.Count() != vcount) return a.Fail("a mesh of %d vertices holds none", vcount), 0;
    // The face normals are not stored; they follow from the corners.
    mesh->ComputeFaceNormals();
    *object = mesh.release();
    return 1;
}

bool write_mesh(ON_BinaryArchive &a, const ON_Mesh &m) {
    const int vcount = m.VertexCount(), fcount = m.FaceCount();
    const int isize = vcount <= 0x100 ? 1 : (vcount <= 0x10000 ? 2 : 4);
    if (!a.Write3dmChunkVersion(3, 5) || !a.WriteInt(vcount) || !a.WriteInt(fcount)) return false;
    for (int i = 0; i < 8; ++i)
        if (!a.WriteDouble(kUnset)) return false;
    if (!a.WriteDouble(0.0) || !a.WriteDouble(0.0)) return false;
    if (!a.WriteByte(sizeof kEmptyBox, kEmptyBox) || !a.WriteInt(-1) || !a.WriteInt(0) || !a.WriteChar(0) ||
        !a.WriteInt(isize))
        return false;
    std::vector<unsigned char> raw(static_cast<size_t>(fcount) * 4u * static_cast<size_t>(isize));
    for (int f = 0; f < fcount; ++f)
        for (int k = 0; k < 4; ++k) {
            const uint32_t v = static_cast<uint32_t>(m.m_F[f].vi[k]);
            for (int b = 0; b < isize; ++b)
                raw[(static_cast<size_t>(f) * 4 + static_cast<size_t>(k)) * isize + b] = static_cast<unsigned char>(v >> (8 * b));
        }
    if (!a.WriteByte(raw.size(), raw.data()) || !write_float_buffer(a, m.m_V, vcount) ||
        !write_float_buffer(a, m.m_N, vcount))
        return false;
    // Texture coordinates, curvatures, colours and surface parameters: none; then the five
    // empty fields that 3dm writers put between these buffers and the mapping tag of a mesh
    // without further per-vertex data.
    for (int i = 0; i < 4; ++i)
        if (!a.WriteCompressedBuffer(0, nullptr)) return false;
    for (int i = 0; i < 5; ++i)
        if (!a.WriteInt(0)) return false;
    if (!a.BeginWrite3dmChunk(kAnonymousChunk) || !a.WriteByte(sizeof kMappingTag, kMappingTag)) return false;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!a.WriteDouble(r == c ? 1.0 : 0.0)) return false;
    const unsigned char tail[3] = {0, 0, 0};
    return a.WriteInt(0) && a.EndWrite3dmChunk() && a.WriteByte(sizeof tail, tail);
}

int read_point(ON_BinaryArchive &a, int major, int minor, ON_Object **object) {
    if (major != 1) return a.Fail("point layout version %d.%d is not known", major, minor), 0;
    auto p = std::make_unique<ON_Point>();
    if (!a.ReadDouble(&p->point.x) || !a.ReadDouble(&p->point.y) || !a.ReadDouble(&p->point.z)) return 0;
    *object = p.release();
    return 1;
}

bool write_point(ON_BinaryArchive &a, const ON_Point &p) {
    return a.Write3dmChunkVersion(1, 0) && a.WriteDouble(p.point.x) && a.WriteDouble(p.point.y) && a.WriteDouble(p.point.z);
}

// An instance reference: the definition's identifier, the transform row by row, then the box.
int read_instance_ref(ON_BinaryArchive &a, int major, int minor, ON_Object **object) {
    if (major != 1) return a.Fail("instance reference layout version %d.%d is not known", major, minor), 0;
    auto r = std::make_unique<ON_InstanceRef>();
    if (!a.ReadUuid(r->m_instance_definition_uuid) || !a.ReadDouble(16, &r->m_xform.m_xform[0][0])) return 0;
    *object = r.release();
    return 1;
}

bool write_instance_ref(ON_BinaryArchive &a, const ON_InstanceRef &r) {
    if (!a.Write3dmChunkVersion(1, 0) || !a.WriteUuid(r.m_instance_definition_uuid) ||
        !a.WriteDouble(16, &r.m_xform.m_xform[0][0]))
        return false;
    // An empty box: the definition's geometry is not at hand here.
    const double box[6] = {1, 0, 0, -1, 0, 0};
    return a.WriteDouble(6, box);
}

}  // namespace bk_archive

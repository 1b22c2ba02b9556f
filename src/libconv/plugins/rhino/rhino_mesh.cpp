// Meshes of a 3dm model as BoTs, and materials as "plastic" shader parameters.

#include <sstream>
#include <vector>

#include <brepkit/brepkit.h>

#include <dbwrite/wdb.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/prim/bot.h>
#include <zu/bitv.h>
#include <zu/bomb.h>

#include "rhino.h"

namespace rhino_read {

// Builds the parameter text from the material's values, with sp, di and ex fixed. Numbers use the
// stream's default six significant digits, so 1.3333333 appears as 1.33333. A null material is
// replaced by a default-constructed one, which gives a complete parameter list in that case too.
std::pair<std::string, std::string> get_shader(const ON_Material *material) {
    const ON_Material fallback;
    const ON_Material &m = material ? *material : fallback;
    std::ostringstream params;
    params << "{" << " tr " << m.Transparency() << " re " << m.Reflectivity() << " sp " << 0 << " di " << 0.3
           << " ri " << m.IndexOfRefraction() << " ex " << 0 << " sh " << m.Shine() << " em "
           << static_cast<unsigned int>(m.Emission()) << " }";
    return {"plastic", params.str()};
}

void write_mesh_bot(rt_wdb *wdbp, const char *name, const ON_Mesh &mesh) {
    // Work on a triangulated, welded and compacted copy.
    ON_Mesh copy(mesh);
    // Conversion comes first so that each face is described by its first three indices, which is
    // all the copy loop below reads. The two false arguments keep vertices apart when their
    // normals or texture coordinates differ. The counts are taken after Compact, as these steps
    // can change them.
    copy.ConvertQuadsToTriangles();
    copy.CombineIdenticalVertices(false, false);
    copy.Compact();
    const int nv = copy.VertexCount(), nf = copy.FaceCount();
    if (nv <= 0 || nf <= 0) return;

    // A solid whose faces point out (+1) winds counter-clockwise seen from outside.
    unsigned char orientation = RT_BOT_UNORIENTED;
    switch (copy.SolidOrientation()) {
        case -1: orientation = RT_BOT_CW; break;
        case 0: orientation = RT_BOT_UNORIENTED; break;
        case 1: orientation = RT_BOT_CCW; break;
        default: zu_bomb("unknown orientation");
    }

    std::vector<fastf_t> vertices(static_cast<size_t>(nv) * 3);
    for (int i = 0; i < nv; ++i) {
        const ON_3fPoint &p = copy.m_V[i];
        vertices[3 * i] = p.x;
        vertices[3 * i + 1] = p.y;
        vertices[3 * i + 2] = p.z;
    }
    std::vector<int> faces(static_cast<size_t>(nf) * 3);
    for (int i = 0; i < nf; ++i)
        for (int k = 0; k < 3; ++k) {
            const int vi = copy.m_F[i].vi[k];
            // An index outside 0..nv-1 would make the BoT refer to a vertex it lacks, so the whole
            // mesh is refused before anything is written.
            if (vi < 0 || vi >= nv) throw InvalidRhinoModelError("invalid index");
            faces[3 * i + k] = vi;
        }

    // Solid mode needs all four tests to hold. Any other mesh becomes a plate, which also needs a
    // thickness and a mode bit for each face.
    const bool solid = copy.IsSolid() && copy.IsManifold() && copy.IsClosed() && copy.IsOriented();
    const unsigned char mode = solid ? RT_BOT_SOLID : RT_BOT_PLATE;
    std::vector<fastf_t> thickness;
    zu_bitv *face_mode = nullptr;
    if (!solid) {
        thickness.assign(static_cast<size_t>(nf), 1.0);
        face_mode = zu_bitv_new(static_cast<size_t>(nf));
    }
    // The bit vector goes whatever way the write ends.
    struct BitvGuard {
        zu_bitv *bv;
        ~BitvGuard() {
            if (bv) zu_bitv_free(bv);
        }
    } guard{face_mode};
    // Null for a solid, like face_mode, since only plates carry these arrays.
    const fastf_t *thick = solid ? nullptr : thickness.data();

    // Face normals are used only when there is exactly one per face; with any other count the BoT
    // is written without them.
    if (copy.m_FN.Count() == nf) {
        copy.UnitizeFaceNormals();
        std::vector<fastf_t> normals(static_cast<size_t>(nf) * 3);
        std::vector<int> face_normals(static_cast<size_t>(nf) * 3);
        for (int i = 0; i < nf; ++i) {
            const ON_3fVector &n = copy.m_FN[i];
            normals[3 * i] = n.x;
            normals[3 * i + 1] = n.y;
            normals[3 * i + 2] = n.z;
            // All three corners of a face point to the same normal, which keeps the face flat:
            // face 2 fills entries 6, 7 and 8 with 2.
            face_normals[3 * i] = face_normals[3 * i + 1] = face_normals[3 * i + 2] = i;
        }
        if (mk_bot_w_normals(wdbp, name, mode, orientation, RT_BOT_HAS_SURFACE_NORMALS | RT_BOT_USE_NORMALS,
                             static_cast<size_t>(nv), static_cast<size_t>(nf), vertices.data(), faces.data(), thick,
                             face_mode, static_cast<size_t>(nf), normals.data(), face_normals.data()) != 0)
            throw InvalidRhinoModelError("mk_bot_w_normals() failed");
        return;
    }
    if (mk_bot(wdbp, name, mode, orientation, 0, static_cast<size_t>(nv), static_cast<size_t>(nf), vertices.data(),
               faces.data(), thick, face_mode) != 0)
        throw InvalidRhinoModelError("mk_bot() failed");
    if (db5_update_attribute(name, "importer", "morvath", wdbp->wdb_dbip) != 0)
        throw InvalidRhinoModelError("db5_update_attribute() failed");
}

}  // namespace rhino_read

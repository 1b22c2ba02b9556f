// The built-in geometries: triangle meshes and round linear curves.

#include "internal.h"

#include <string.h>

#include <stdexcept>

namespace ospray {

namespace {

// Gives null both for a missing parameter and for an object that is not an array, so callers need
// one test.
const Data *arrayParam(ManagedObject &o, const char *name) {
    return dynamic_cast<const Data *>(o.getParamObject(name));
}

// Fills one dg entry per hit. The cast from self works because super sits at the start of MeshSh.
// Shading normals equal the geometric ones, so meshes look faceted.
void meshPostIntersect(const ispc::Geometry *self, DifferentialGeometry *dg, const RTCRayHit *hits,
                       uint32_t count, uint32_t flags) {
    auto *sh = reinterpret_cast<const MeshSh *>(self);
    for (uint32_t i = 0; i < count; i++) {
        const RTCHit &h = hits[i].hit;
        dg[i].Ng = vec3f(h.Ng_x, h.Ng_y, h.Ng_z);
        dg[i].Ns = dg[i].Ng;
        dg[i].u = h.u;
        dg[i].v = h.v;
        dg[i].primID = h.primID;
        // If colour was not asked for or the mesh has none, color and colorSet keep what the
        // caller put there.
        if ((flags & DG_COLOR) && sh->colors && h.primID < sh->super.numPrimitives) {
            const vec3ui &t = sh->triangles[h.primID];
            // Embree's u and v weight the second and third corners and the first gets the rest: u
            // = 0.25 and v = 0.5 leave w0 = 0.25.
            const float w0 = 1.0f - h.u - h.v;
            dg[i].color = w0 * sh->colors[t.x] + h.u * sh->colors[t.y] + h.v * sh->colors[t.z];
            dg[i].colorSet = true;
        }
    }
}

// Serves geometries without vertex attributes, so it needs neither the geometry nor the flags and
// leaves the colour alone.
void plainPostIntersect(const ispc::Geometry *, DifferentialGeometry *dg, const RTCRayHit *hits,
                        uint32_t count, uint32_t) {
    for (uint32_t i = 0; i < count; i++) {
        const RTCHit &h = hits[i].hit;
        dg[i].Ng = vec3f(h.Ng_x, h.Ng_y, h.Ng_z);
        dg[i].Ns = dg[i].Ng;
        dg[i].u = h.u;
        dg[i].v = h.v;
        dg[i].primID = h.primID;
    }
}

}  // namespace

// The geometry starts with no primitives and null arrays; commit() fills them in.
MeshGeometry::MeshGeometry(api::Device &device) : AddStructShared(device, 0u) {
    MeshSh *sh = getSh();
    sh->super = ispc::Geometry{0, 0, reinterpret_cast<void *>(&meshPostIntersect), nullptr, {0, 0, 0}};
    sh->colors = nullptr;
    sh->triangles = nullptr;
}

// Clears the old state first, so a commit that throws leaves an empty mesh rather than pointers
// into outdated arrays.
void MeshGeometry::commit() {
    MeshSh *sh = getSh();
    sh->super.numPrimitives = 0;
    sh->colors = nullptr;
    sh->triangles = nullptr;
    colors_.clear();
    triangles_.clear();
    setEmbreeGeometry(nullptr);

    const Data *pos = arrayParam(*this, "vertex.position");
    if (!pos || pos->elementType() != OSP_VEC3F) throw std::runtime_error("mesh requires 'vertex.position' of vec3f");
    const Data *idx = arrayParam(*this, "index");
    if (!idx) throw std::runtime_error("mesh requires 'index'");
    const size_t nv = pos->size();
    // Accepts ready triangles or a flat list whose length divides by 3: six uints become two
    // triangles.
    if (idx->elementType() == OSP_VEC3UI) {
        triangles_.assign(idx->as<vec3ui>(), idx->as<vec3ui>() + idx->size());
    } else if (idx->elementType() == OSP_UINT && idx->size() % 3 == 0) {
        const uint32_t *u = idx->as<uint32_t>();
        for (size_t i = 0; i + 2 < idx->size(); i += 3) triangles_.push_back(vec3ui(u[i], u[i + 1], u[i + 2]));
    } else {
        throw std::runtime_error("mesh 'index' must hold vec3ui triangles");
    }
    // Later lookups by vertex number, such as the colour blend in meshPostIntersect, are unchecked
    // and rely on this test.
    for (const vec3ui &t : triangles_)
        if (t.x >= nv || t.y >= nv || t.z >= nv) throw std::runtime_error("mesh 'index' refers past the vertices");
    // Colours are optional: a wrong type or a count other than nv leaves the mesh uncoloured
    // without an error.
    const Data *col = arrayParam(*this, "vertex.color");
    if (col && col->elementType() == OSP_VEC4F && col->size() == nv)
        colors_.assign(col->as<vec4f>(), col->as<vec4f>() + nv);

    // Created after the input checks, so their exceptions leave no Embree handle behind.
    RTCGeometry g = rtcNewGeometry(device_->embreeDevice(), RTC_GEOMETRY_TYPE_TRIANGLE);
    // Embree's own buffers carry the padding its vector loads need.
    void *vb = rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, sizeof(vec3f), nv);
    if (nv) memcpy(vb, pos->data(), nv * sizeof(vec3f));
    void *ib = rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, sizeof(vec3ui),
                                       triangles_.size());
    if (!triangles_.empty()) memcpy(ib, triangles_.data(), triangles_.size() * sizeof(vec3ui));
    // Embree needs the commit after the buffers are filled; later writes would need another.
    rtcCommitGeometry(g);
    setEmbreeGeometry(g);
    // Published last, once the arrays are in place. The raw pointers must be set again whenever
    // the vectors are refilled, and null colours mean none.
    sh->super.numPrimitives = static_cast<uint32_t>(triangles_.size());
    sh->colors = colors_.empty() ? nullptr : colors_.data();
    sh->triangles = triangles_.data();
}

CurveGeometry::CurveGeometry(api::Device &device) : AddStructShared(device, 0u) {
    *getSh() = ispc::Geometry{1, 0, reinterpret_cast<void *>(&plainPostIntersect), nullptr, {0, 0, 0}};
}

// Each index names the first vertex of a segment that runs to the next vertex. As with meshes,
// state is cleared before the checks.
void CurveGeometry::commit() {
    segments_ = 0;
    getSh()->numPrimitives = 0;
    setEmbreeGeometry(nullptr);
    const Data *pos = arrayParam(*this, "vertex.position_radius");
    if (!pos || pos->elementType() != OSP_VEC4F)
        throw std::runtime_error("curve requires 'vertex.position_radius' of vec4f");
    const Data *idx = arrayParam(*this, "index");
    if (!idx || idx->elementType() != OSP_UINT) throw std::runtime_error("curve requires 'index' of uint32");
    // Unset parameters read as 0, the one accepted value for both.
    const uint32_t type = getParamUInt("type", 0);
    const uint32_t basis = getParamUInt("basis", 0);
    if (type != 0 || basis != 0) throw std::runtime_error("only round linear curves are supported");
    const size_t nv = pos->size();
    const uint32_t *u = idx->as<uint32_t>();
    // Vertex u[i] + 1 must exist too: with nv = 4 the largest index is 2. Widening to size_t stops
    // the highest uint32 from wrapping to 0 and passing.
    for (size_t i = 0; i < idx->size(); i++)
        if (size_t(u[i]) + 1 >= nv) throw std::runtime_error("curve 'index' refers past the vertices");

    RTCGeometry g = rtcNewGeometry(device_->embreeDevice(), RTC_GEOMETRY_TYPE_ROUND_LINEAR_CURVE);
    void *vb = rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT4, sizeof(vec4f), nv);
    if (nv) memcpy(vb, pos->data(), nv * sizeof(vec4f));
    void *ib = rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT, sizeof(uint32_t), idx->size());
    if (idx->size()) memcpy(ib, u, idx->size() * sizeof(uint32_t));
    rtcCommitGeometry(g);
    setEmbreeGeometry(g);
    // One index makes one segment, so the index count is the primitive count.
    segments_ = idx->size();
    getSh()->numPrimitives = static_cast<uint32_t>(segments_);
}

}  // namespace ospray

// Writing and reading curves, surfaces and B-reps in the 3dm object layout: a class chunk holding
// the class identifier and a data chunk whose fields start with a layout version. Reading checks
// every count against the bytes left, every index against its table and every interval before
// building anything from it.
#include <brepkit/archive.h>
#include <brepkit/brepkit.h>
#include <brepkit/mesh.h>

#include "object_io.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Objects inside objects (poly curve segments, profiles) nest at most this deep.
constexpr int kMaxObjectDepth = 16;

// Counts one level of object nesting for the length of a scope. WriteObject and ReadObject both
// hold one over the archive's m_object_depth, so the destructor takes the level back on whichever
// return they leave by, failures included. Copying is deleted because a copy would lower the
// counter a second time for a single raise.
class DepthGuard {
public:
    explicit DepthGuard(int &depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard &) = delete;
    DepthGuard &operator=(const DepthGuard &) = delete;

private:
    // A reference to the archive's own counter, not a copy, so nested calls see each other's
    // levels. The counter has to outlive the guard.
    int &depth_;
};

// The put and get helpers come in pairs that must keep the same field order, since nothing in the
// archive names the fields. The && chains stop at the first failed call, so a failed get can leave
// its target partly filled.
bool put_point(ON_BinaryArchive &a, const ON_3dPoint &p) { return a.WriteDouble(p.x) && a.WriteDouble(p.y) && a.WriteDouble(p.z); }
bool get_point(ON_BinaryArchive &a, ON_3dPoint &p) { return a.ReadDouble(&p.x) && a.ReadDouble(&p.y) && a.ReadDouble(&p.z); }
bool put_vector(ON_BinaryArchive &a, const ON_3dVector &v) { return a.WriteDouble(v.x) && a.WriteDouble(v.y) && a.WriteDouble(v.z); }
bool get_vector(ON_BinaryArchive &a, ON_3dVector &v) { return a.ReadDouble(&v.x) && a.ReadDouble(&v.y) && a.ReadDouble(&v.z); }
bool put_interval(ON_BinaryArchive &a, const ON_Interval &i) { return a.WriteDouble(i[0]) && a.WriteDouble(i[1]); }
// Both ends go into a local array first, so i keeps its old value when the read fails. The ends
// are not compared: a decreasing or empty interval passes here, and code that needs an increasing
// one tests for it later.
bool get_interval(ON_BinaryArchive &a, ON_Interval &i) {
    double t[2];
    if (!a.ReadDouble(2, t)) return false;
    i.Set(t[0], t[1]);
    return true;
}
bool put_box(ON_BinaryArchive &a, const ON_BoundingBox &b) { return put_point(a, b.m_min) && put_point(a, b.m_max); }
bool get_box(ON_BinaryArchive &a, ON_BoundingBox &b) { return get_point(a, b.m_min) && get_point(a, b.m_max); }
// A plane takes 16 numbers, 128 bytes: origin and three axes are 12, the equation's coefficients
// the other 4. The equation is written from the address of x, which relies on its four
// coefficients lying one after another in memory.
bool put_plane(ON_BinaryArchive &a, const ON_Plane &p) {
    return put_point(a, p.origin) && put_vector(a, p.xaxis) && put_vector(a, p.yaxis) && put_vector(a, p.zaxis) &&
           a.WriteDouble(4, &p.plane_equation.x);
}
// The equation is taken as stored and not worked out again from the origin and axes.
bool get_plane(ON_BinaryArchive &a, ON_Plane &p) {
    return get_point(a, p.origin) && get_vector(a, p.xaxis) && get_vector(a, p.yaxis) && get_vector(a, p.zaxis) &&
           a.ReadDouble(4, &p.plane_equation.x);
}
// The count goes first as an integer, then the numbers without gaps; get_doubles depends on that
// count to size its array.
bool put_doubles(ON_BinaryArchive &a, const ON_SimpleArray<double> &d) {
    return a.WriteInt(d.Count()) && a.WriteDouble(static_cast<size_t>(d.Count()), d.Array());
}
bool get_doubles(ON_BinaryArchive &a, ON_SimpleArray<double> &d) {
    int n = 0;
    if (!a.ReadInt(&n)) return false;
    // Dividing the bytes left, instead of multiplying n, keeps the test free of overflow. With 20
    // bytes left 20 / 8 gives 2, so a count of 3 is refused.
    if (n < 0 || static_cast<uint64_t>(n) > a.BytesLeftInChunk() / 8) return a.Fail("%d numbers do not fit", n);
    // The array is sized after the test above, so a damaged count cannot ask for more memory than
    // the chunk's own length accounts for.
    d.SetCount(n);
    return a.ReadDouble(static_cast<size_t>(n), d.Array());
}

// True when count items of size doubles each can be in the bytes left.
bool fits(ON_BinaryArchive &a, uint64_t count, uint64_t size) {
    // With 100 bytes left and points of 3 numbers, 100 / 8 is 12 and 12 / 3 is 4, so 4 points fit
    // and 5 do not. A size of zero needs no room and would otherwise divide by zero.
    return size == 0 || count <= a.BytesLeftInChunk() / 8 / size;
}

}  // namespace

namespace {

// Chunk type codes of an object.
constexpr unsigned int kClassChunk = 0x00027FFAu;
// Inside the class chunk the order is fixed: this chunk with the identifier, the data chunk, then
// the end mark. ReadObject refuses an object whose first two chunks come in another order.
constexpr unsigned int kClassUuidChunk = 0x0002FFFBu;
constexpr unsigned int kClassDataChunk = 0x0002FFFCu;
// A short chunk: its header carries a value in place of a length and it has no body, so it is
// begun but not ended by a call of its own.
constexpr unsigned int kClassEndChunk = 0x80027FFFu;
// The general wrapper for B-rep tables, a B-rep's mesh tables and extrusions; what it holds
// follows from where it stands.
constexpr unsigned int kAnonymousChunk = 0x40008000u;

// The identifiers below are parsed during static initialization, so an object must not be read or
// written from another source file's static initializer, which may run earlier.
ON_UUID class_uuid(const char *s) { return ON_UuidFromString(s); }
const ON_UUID kLineCurveId = class_uuid("4ed7d4db-e947-11d3-bfe5-0010830122f0");
const ON_UUID kNurbsCurveId = class_uuid("4ed7d4dd-e947-11d3-bfe5-0010830122f0");
const ON_UUID kNurbsSurfaceId = class_uuid("4ed7d4de-e947-11d3-bfe5-0010830122f0");
const ON_UUID kPlaneSurfaceId = class_uuid("4ed7d4df-e947-11d3-bfe5-0010830122f0");
const ON_UUID kPolyCurveId = class_uuid("4ed7d4e0-e947-11d3-bfe5-0010830122f0");
const ON_UUID kPolylineCurveId = class_uuid("4ed7d4e6-e947-11d3-bfe5-0010830122f0");
const ON_UUID kArcCurveId = class_uuid("cf33be2a-09b4-11d4-bffb-0010830122f0");
const ON_UUID kRevSurfaceId = class_uuid("a16220d3-163b-11d4-8000-0010830122f0");
const ON_UUID kBrepId = class_uuid("60b5dbc5-e660-11d3-bfe4-0010830122f0");
// Sum surfaces in the layout other 3dm readers take: base point, box and both curves. Archives of
// this toolkit's earlier releases stored them under a class of their own, each curve after a flag
// that says it is there; that class is still read, and written for a surface missing a curve.
const ON_UUID kSumSurfaceId = class_uuid("c4cd5359-446d-4690-9ff5-29059732472b");
const ON_UUID kFlaggedSumSurfaceId = class_uuid("077d9d96-ea8f-473e-8b0e-1c282401082b");
const ON_UUID kExtrusionId = class_uuid("36f53175-72b8-4d47-bf1f-b4e6fc24f4b9");

// Written in the box field of NURBS curves, NURBS surfaces, poly curves and B-reps in place of a
// computed box. Reading passes over that field, so the real box is not lost by it.
const ON_BoundingBox kEmptyBox;

// Arcs and plane surfaces write their plane through this, while the reader uses get_plane
// directly; the two must stay in step.
bool put_plane_fields(ON_BinaryArchive &a, const ON_Plane &p) { return put_plane(a, p); }

}  // namespace

// Finds the class identifier by trying one dynamic_cast after another, then wraps the output of
// WriteObjectData in the chunks that ReadObject expects. A new class needs a branch here, one in
// WriteObjectData and one in ReadObjectData. Poly curves, surfaces with curves, extrusions and
// B-reps come back here through WriteObjectData for what they hold.
bool ON_BinaryArchive::WriteObject(const ON_Object &object) {
    DepthGuard guard(m_object_depth);
    // The guard has already counted this object. With the counter at 0 outside any object, 16
    // levels pass and the 17th fails, which also ends the recursion for an object that contains
    // itself.
    if (m_object_depth > kMaxObjectDepth) return Fail("objects nest too deep");
    ON_UUID id;
    if (dynamic_cast<const ON_LineCurve *>(&object)) id = kLineCurveId;
    else if (dynamic_cast<const ON_PolylineCurve *>(&object)) id = kPolylineCurveId;
    else if (dynamic_cast<const ON_ArcCurve *>(&object)) id = kArcCurveId;
    else if (dynamic_cast<const ON_NurbsCurve *>(&object)) id = kNurbsCurveId;
    else if (dynamic_cast<const ON_PolyCurve *>(&object)) id = kPolyCurveId;
    else if (dynamic_cast<const ON_NurbsSurface *>(&object)) id = kNurbsSurfaceId;
    else if (dynamic_cast<const ON_PlaneSurface *>(&object)) id = kPlaneSurfaceId;
    else if (dynamic_cast<const ON_RevSurface *>(&object)) id = kRevSurfaceId;
    else if (const auto *sum = dynamic_cast<const ON_SumSurface *>(&object))
        id = sum->m_curve[0] && sum->m_curve[1] ? kSumSurfaceId : kFlaggedSumSurfaceId;
    else if (dynamic_cast<const ON_Extrusion *>(&object)) id = kExtrusionId;
    else if (dynamic_cast<const ON_Brep *>(&object)) id = kBrepId;
    else if (dynamic_cast<const ON_Mesh *>(&object)) id = bk_archive::kMeshId;
    else if (dynamic_cast<const ON_Point *>(&object)) id = bk_archive::kPointId;
    else if (dynamic_cast<const ON_InstanceRef *>(&object)) id = bk_archive::kInstanceRefId;
    else return Fail("objects of class %s cannot be written", object.ClassId()->ClassName());
    // The order of calls is the layout: identifier chunk, data chunk, end mark. The chain stops at
    // the first failure with the outer chunks still open, so false means the object is only partly
    // in the archive.
    return BeginWrite3dmChunk(kClassChunk) && BeginWrite3dmChunk(kClassUuidChunk) && WriteUuid(id) && EndWrite3dmChunk() &&
           BeginWrite3dmChunk(kClassDataChunk) && WriteObjectData(object) && EndWrite3dmChunk() &&
           BeginWrite3dmChunk(kClassEndChunk, 0) && EndWrite3dmChunk();  // the short end mark, then the class chunk's end
}

// Writes the contents of the data chunk alone; WriteObject has opened it and closes it. Each
// branch is the mirror of the branch for the same class in ReadObjectData, so fields have to be
// changed in both places, together with the version.
bool ON_BinaryArchive::WriteObjectData(const ON_Object &object) {
    // ReadObjectData reads a layout version before it hands meshes, points and instance references
    // on. Nothing is written for them here, so their own writers have to begin with that version.
    if (const auto *m = dynamic_cast<const ON_Mesh *>(&object)) return bk_archive::write_mesh(*this, *m);
    if (const auto *p = dynamic_cast<const ON_Point *>(&object)) return bk_archive::write_point(*this, *p);
    if (const auto *r = dynamic_cast<const ON_InstanceRef *>(&object)) return bk_archive::write_instance_ref(*this, *r);
    if (const auto *c = dynamic_cast<const ON_LineCurve *>(&object))
        return Write3dmChunkVersion(1, 0) && put_point(*this, c->m_line.from) && put_point(*this, c->m_line.to) &&
               put_interval(*this, c->m_t) && WriteInt(c->m_dim);
    if (const auto *c = dynamic_cast<const ON_PolylineCurve *>(&object)) {
        // The point count stands ahead of the points, and the parameters that follow them bring a
        // count of their own from put_doubles.
        if (!Write3dmChunkVersion(1, 0) || !WriteInt(c->m_pline.Count())) return false;
        for (int i = 0; i < c->m_pline.Count(); ++i)
            if (!put_point(*this, c->m_pline[i])) return false;
        return put_doubles(*this, c->m_t) && WriteInt(c->m_dim);
    }
    if (const auto *c = dynamic_cast<const ON_ArcCurve *>(&object)) {
        // The circle's plane and radius, three points of the arc (start, middle, end), the
        // arc's angles, the curve's domain and dimension.
        const ON_Arc &arc = c->m_arc;
        // The middle point is taken at the mean of the two angles: an arc from 0 to pi/2 is
        // sampled at 0, pi/4 and pi/2. The three points repeat what plane, radius and angles
        // already say, and ReadObjectData drops them.
        const double a0 = arc.m_angle[0], a1 = arc.m_angle[1];
        const ON_3dPoint p[3] = {arc.PointAt(a0), arc.PointAt(0.5 * (a0 + a1)), arc.PointAt(a1)};
        return Write3dmChunkVersion(1, 0) && put_plane_fields(*this, arc.plane) && WriteDouble(arc.radius) &&
               put_point(*this, p[0]) && put_point(*this, p[1]) && put_point(*this, p[2]) &&
               put_interval(*this, arc.m_angle) && put_interval(*this, c->m_t) && WriteInt(c->m_dim);
    }
    if (const auto *c = dynamic_cast<const ON_NurbsCurve *>(&object)) {
        // After the sizes come two reserved zeros and a box that the reader passes over. The point
        // count is written again just before the points, and the reader demands that both agree.
        if (!Write3dmChunkVersion(1, 0) || !WriteInt(c->m_dim) || !WriteInt(c->m_is_rat) || !WriteInt(c->m_order) ||
            !WriteInt(c->m_cv_count) || !WriteInt(0) || !WriteInt(0) || !put_box(*this, kEmptyBox) ||
            !WriteInt(c->KnotCount()) || !WriteDouble(static_cast<size_t>(c->KnotCount()), c->m_knot) ||
            !WriteInt(c->m_cv_count))
            return false;
        // A rational point carries its weight as one more number, so a rational curve in 3D has 4
        // numbers per point and a plain one 3.
        const int cvdim = c->m_dim + (c->m_is_rat ? 1 : 0);
        // Points are written one at a time because m_cv_stride, the step between points in memory,
        // may be larger than cvdim. The gap stays out of the archive.
        for (int i = 0; i < c->m_cv_count; ++i)
            if (!WriteDouble(static_cast<size_t>(cvdim), c->m_cv + static_cast<size_t>(i) * static_cast<size_t>(c->m_cv_stride)))
                return false;
        return true;
    }
    if (const auto *c = dynamic_cast<const ON_PolyCurve *>(&object)) {
        // The parameters stand before the segments, so the reader has them before it starts on the
        // nested objects.
        if (!Write3dmChunkVersion(1, 0) || !WriteInt(c->m_segment.Count()) || !WriteInt(0) || !WriteInt(0) ||
            !put_box(*this, kEmptyBox) || !put_doubles(*this, c->m_t))
            return false;
        for (int i = 0; i < c->m_segment.Count(); ++i) {
            // The layout has no flag for a missing segment: the reader takes exactly as many
            // objects as the count says. An empty one therefore has to stop the writing.
            if (!c->m_segment[i]) return Fail("a poly curve has an empty segment");
            // Each segment is a full object with its own class chunk, and so costs one level of
            // nesting.
            if (!WriteObject(*c->m_segment[i])) return false;
        }
        return true;
    }
    if (const auto *s = dynamic_cast<const ON_NurbsSurface *>(&object)) {
        if (!Write3dmChunkVersion(1, 0) || !WriteInt(s->m_dim) || !WriteInt(s->m_is_rat) || !WriteInt(s->m_order[0]) ||
            !WriteInt(s->m_order[1]) || !WriteInt(s->m_cv_count[0]) || !WriteInt(s->m_cv_count[1]) || !WriteInt(0) ||
            !WriteInt(0) || !put_box(*this, kEmptyBox))
            return false;
        // Direction 0 comes first, each direction's knots straight after their count.
        for (int d = 0; d < 2; ++d)
            if (!WriteInt(s->KnotCount(d)) || !WriteDouble(static_cast<size_t>(s->KnotCount(d)), s->m_knot[d])) return false;
        // The total is the product of both counts, 20 for 4 x 5 points, and the reader compares it
        // with the counts it read earlier.
        if (!WriteInt(s->m_cv_count[0] * s->m_cv_count[1])) return false;
        const int cvdim = s->m_dim + (s->m_is_rat ? 1 : 0);
        // The second index runs fastest, and the reader's loops are nested the same way. Swapping
        // them on one side would transpose the control net without any error, because the total
        // stays the same.
        for (int i = 0; i < s->m_cv_count[0]; ++i)
            for (int j = 0; j < s->m_cv_count[1]; ++j)
                if (!WriteDouble(static_cast<size_t>(cvdim), s->CV(i, j))) return false;
        return true;
    }
    if (const auto *s = dynamic_cast<const ON_PlaneSurface *>(&object))
        return Write3dmChunkVersion(1, 1) && put_plane_fields(*this, s->m_plane) && put_interval(*this, s->m_domain[0]) &&
               put_interval(*this, s->m_domain[1]) && put_interval(*this, s->m_extents[0]) &&
               put_interval(*this, s->m_extents[1]);
    // The box is stored as it is and kept on reading, unlike that of a NURBS surface. The last
    // byte tells whether a profile curve follows, so a surface without one can be written too.
    if (const auto *s = dynamic_cast<const ON_RevSurface *>(&object)) {
        if (!Write3dmChunkVersion(2, 0) || !put_point(*this, s->m_axis.from) || !put_point(*this, s->m_axis.to) ||
            !put_interval(*this, s->m_angle) || !put_interval(*this, s->m_t) || !put_box(*this, s->m_bbox) ||
            !WriteInt(s->m_bTransposed ? 1 : 0) || !WriteChar(s->m_curve ? 1 : 0))
            return false;
        return !s->m_curve || WriteObject(*s->m_curve);
    }
    if (const auto *s = dynamic_cast<const ON_SumSurface *>(&object)) {
        // The base point and the box, then the curves (each after a flag that says it is there
        // when one is missing).
        if (!Write3dmChunkVersion(1, 0) || !put_vector(*this, s->m_basepoint) || !put_box(*this, s->m_bbox)) return false;
        // This has to agree with the choice of class in WriteObject, which tests the same two
        // curves. Otherwise the reader would take a flag for the start of a chunk, or the start of
        // a chunk for a flag.
        const bool flagged = !s->m_curve[0] || !s->m_curve[1];
        // Without flags both curves are there, so two objects follow. With flags an absent curve
        // leaves just its zero byte.
        for (const ON_Curve *c : s->m_curve)
            if ((flagged && !WriteChar(c ? 1 : 0)) || (c && !WriteObject(*c))) return false;
        return true;
    }
    if (const auto *e = dynamic_cast<const ON_Extrusion *>(&object)) return WriteExtrusion(*e);
    // The order is curves in 2D, curves in 3D, surfaces, vertices, edges, trims, loops, faces,
    // then the box, the mesh tables and a closing integer. ReadBrepBody reads in exactly this
    // order, since the table chunks share one type code and cannot be told apart.
    if (const auto *b = dynamic_cast<const ON_Brep *>(&object)) {
        if (!Write3dmChunkVersion(3, 2)) return false;
        // Writes a table of objects that may have empty slots: 1 and the object, or 0 alone. The
        // slots A, null, B become 1 A 0 1 B, so B keeps index 2 and the indices held by edges,
        // trims and faces stay right.
        auto write_slots = [&](int n, auto &&at) {
            if (!BeginWrite3dmChunk(kAnonymousChunk) || !Write3dmChunkVersion(1, 0) || !WriteInt(n)) return false;
            for (int i = 0; i < n; ++i) {
                const ON_Object *x = at(i);
                if (!(x ? WriteInt(1) && WriteObject(*x) : WriteInt(0))) return false;
            }
            return EndWrite3dmChunk();
        };
        if (!write_slots(b->m_C2.Count(), [&](int i) -> const ON_Object * { return b->m_C2[i]; }) ||
            !write_slots(b->m_C3.Count(), [&](int i) -> const ON_Object * { return b->m_C3[i]; }) ||
            !write_slots(b->m_S.Count(), [&](int i) -> const ON_Object * { return b->m_S[i]; }))
            return false;
        // Element tables, each in its own chunk with its layout version.
        if (!BeginWrite3dmChunk(kAnonymousChunk) || !Write3dmChunkVersion(1, 0) || !WriteInt(b->m_V.Count())) return false;
        // Elements refer to each other by index, so no pointers are stored. The reader brings the
        // links back from these numbers.
        for (const ON_BrepVertex &v : b->m_V)
            if (!WriteInt(v.m_vertex_index) || !put_point(*this, v.point) || !WriteIntArray(v.m_ei.Count(), v.m_ei.Array()) ||
                !WriteDouble(v.m_tolerance))
                return false;
        if (!EndWrite3dmChunk()) return false;
        if (!BeginWrite3dmChunk(kAnonymousChunk) || !Write3dmChunkVersion(1, 0) || !WriteInt(b->m_E.Count())) return false;
        // Two intervals describe an edge: the first is the part of its 3D curve that it uses, the
        // second the edge's own parameter range. The flag says whether the curve is run backwards.
        // All three are needed to set up the proxy again.
        for (const ON_BrepEdge &e : b->m_E)
            if (!WriteInt(e.m_edge_index) || !WriteInt(e.m_c3i) || !WriteInt(e.ProxyCurveIsReversed() ? 1 : 0) ||
                !put_interval(*this, e.ProxyCurveDomain()) || !WriteInt(e.m_vi[0]) || !WriteInt(e.m_vi[1]) ||
                !WriteIntArray(e.m_ti.Count(), e.m_ti.Array()) || !WriteDouble(e.m_tolerance) ||
                !put_interval(*this, e.Domain()))
                return false;
        if (!EndWrite3dmChunk()) return false;
        if (!BeginWrite3dmChunk(kAnonymousChunk) || !Write3dmChunkVersion(1, 0) || !WriteInt(b->m_T.Count())) return false;
        // Fillers for the last six numbers of a trim record: four zeros and two unset values. The
        // reader takes them in and drops them.
        const double unset[2] = {ON_UNSET_VALUE, ON_UNSET_VALUE};
        const double zeros[4] = {0.0, 0.0, 0.0, 0.0};
        for (const ON_BrepTrim &t : b->m_T)
            if (!WriteInt(t.m_trim_index) || !WriteInt(t.m_c2i) || !put_interval(*this, t.ProxyCurveDomain()) ||
                !WriteInt(t.m_ei) || !WriteInt(t.m_vi[0]) || !WriteInt(t.m_vi[1]) || !WriteInt(t.m_bRev3d ? 1 : 0) ||
                !WriteInt(static_cast<int>(t.m_type)) || !WriteInt(static_cast<int>(t.m_iso)) || !WriteInt(t.m_li) ||
                !WriteDouble(2, t.m_tolerance) || !put_interval(*this, t.Domain()) || !WriteDouble(4, zeros) ||
                !WriteDouble(2, unset))
                return false;
        if (!EndWrite3dmChunk()) return false;
        if (!BeginWrite3dmChunk(kAnonymousChunk) || !Write3dmChunkVersion(1, 0) || !WriteInt(b->m_L.Count())) return false;
        for (const ON_BrepLoop &l : b->m_L)
            if (!WriteInt(l.m_loop_index) || !WriteIntArray(l.m_ti.Count(), l.m_ti.Array()) ||
                !WriteInt(static_cast<int>(l.m_type)) || !WriteInt(l.m_fi))
                return false;
        if (!EndWrite3dmChunk()) return false;
        // Minor version 1 stands for the identifiers that follow the faces; the reader refuses a
        // face table below it.
        if (!BeginWrite3dmChunk(kAnonymousChunk) || !Write3dmChunkVersion(1, 1) || !WriteInt(b->m_F.Count())) return false;
        for (const ON_BrepFace &f : b->m_F)
            if (!WriteInt(f.m_face_index) || !WriteIntArray(f.m_li.Count(), f.m_li.Array()) || !WriteInt(f.m_si) ||
                !WriteInt(f.m_bRev ? 1 : 0) || !WriteInt(0))
                return false;
        // The identifiers come after the last face, not one within each face record, hence a
        // second loop.
        for (int i = 0; i < b->m_F.Count(); ++i)
            if (!WriteUuid(ON_nil_uuid)) return false;
        if (!EndWrite3dmChunk()) return false;
        // The box (left for readers to compute), two mesh tables with a "no mesh" flag per face,
        // and no further flags.
        const std::vector<unsigned char> none(static_cast<size_t>(b->m_F.Count()), 0);
        // The two mesh chunks hold one zero byte per face and nothing else, so for a B-rep without
        // faces they are empty.
        return put_box(*this, kEmptyBox) && BeginWrite3dmChunk(kAnonymousChunk) && WriteByte(none.size(), none.data()) &&
               EndWrite3dmChunk() && BeginWrite3dmChunk(kAnonymousChunk) && WriteByte(none.size(), none.data()) &&
               EndWrite3dmChunk() && WriteInt(0);
    }
    return Fail("objects of class %s cannot be written", object.ClassId()->ClassName());
}

// Returns 1 with a new object that the caller owns, 3 for a well-formed object that cannot be
// represented here, and 0 for damage. With 0 *object is null. After 3 the archive stands behind
// the object, so the caller can go on with the next one.
int ON_BinaryArchive::ReadObject(ON_Object **object) {
    if (!object) return 0;
    *object = nullptr;
    DepthGuard guard(m_object_depth);
    // The comma runs Fail for its message and then yields 0, whatever Fail returns. The same form
    // is used throughout the readers that return a number.
    if (m_object_depth > kMaxObjectDepth) return Fail("objects nest too deep"), 0;
    unsigned int tc = 0;
    int64_t value = 0;
    if (!BeginRead3dmChunk(&tc, &value)) return 0;
    if (tc != kClassChunk) {
        // A short chunk has no body to leave, so just a long one is ended before the failure is
        // reported.
        if (!(tc & ON_3dmTypecode::SHORT)) EndRead3dmChunk();
        return Fail("chunk %08x where an object was expected", tc), 0;
    }
    ON_UUID id;
    if (!BeginRead3dmChunk(&tc, &value)) return 0;
    if (tc != kClassUuidChunk) return Fail("an object without its class"), 0;
    if (!ReadUuid(id) || !EndRead3dmChunk()) return 0;
    if (!BeginRead3dmChunk(&tc, &value)) return 0;
    if (tc != kClassDataChunk) return Fail("an object without its data"), 0;
    // Set by ReadObjectData when the stored version is the very one that WriteObject writes. It
    // stays false for newer minor versions.
    bool exact = false;
    const int rc = ReadObjectData(id, object, &exact);
    // A layout this toolkit writes must be read to its end (so that its CRC is checked); newer
    // layouts may hold more than is read.
    const bool complete = rc != 1 || !exact || BytesLeftInChunk() == 0;
    // The leftover bytes had to be measured before this call: once the data chunk is ended,
    // BytesLeftInChunk speaks of the class chunk around it. EndRead3dmChunk stands first in the
    // condition, so the chunk is ended even when bytes were left over.
    if (!EndRead3dmChunk() || !complete) {
        delete *object;
        *object = nullptr;
        // If complete is true, ending the chunk was what failed, and no second message is added.
        return complete ? 0 : (Fail("an object's data holds more than its class reads"), 0);
    }
    // Anything after the data (user data) is passed over up to the end mark.
    while (BytesLeftInChunk() > 0) {
        if (!BeginRead3dmChunk(&tc, &value)) break;
        // The end mark is short, so the loop leaves without ending it. The loop also stops when
        // the class chunk runs out of bytes.
        if (tc == kClassEndChunk) break;
        if (!(tc & ON_3dmTypecode::SHORT) && !EndRead3dmChunk()) break;
    }
    // The body's result is tested this late so that a failed object is still walked to its end and
    // its class chunk closed before 0 is returned.
    if (!EndRead3dmChunk() || rc == 0) {
        delete *object;
        *object = nullptr;
        return 0;
    }
    return rc;
}

// Chooses the layout by class identifier and fills a new object field by field, with the same
// return values as ReadObject. The object sits in a unique_ptr until the last field is read, so an
// early return frees it and *object is set on success alone.
int ON_BinaryArchive::ReadObjectData(const ON_UUID &id, ON_Object **object, bool *exact) {
    // Extrusions open with a chunk of their own instead of a layout version.
    if (id == kExtrusionId) return ReadExtrusion(object, exact);
    int major = 0, minor = 0;
    if (!Read3dmChunkVersion(&major, &minor)) return 0;
    // Accepts the wanted major version with the wanted minor or a newer one. For version(1, 1),
    // 1.1 is exact, 1.2 is read with extra bytes allowed at the end, and 1.0 and 2.0 fail.
    auto version = [&](int want_major, int min_minor) {
        *exact = minor == min_minor;
        if (major == want_major && minor >= min_minor) return true;
        return Fail("object layout version %d.%d is not known", major, minor);
    };
    // A curve inside this object; one of an unknown class makes this object unknown too.
    bool nested_unknown = false;
    // Reads one nested object and hands it to c, which then owns it. On failure c is untouched and
    // nested_unknown tells the caller which value to return: 3 for an unknown class, 0 for damage.
    auto read_curve = [this, &nested_unknown](ON_Curve *&c) {
        ON_Object *o = nullptr;
        const int rc = ReadObject(&o);
        if (rc != 1) {
            delete o;
            // Set from the last read alone, which is enough because callers stop at the first
            // curve that fails.
            nested_unknown = rc == 3;
            return false;
        }
        // An object of a known class that is no curve counts as damage: nested_unknown stays
        // false, so the caller returns 0.
        c = dynamic_cast<ON_Curve *>(o);
        if (!c) {
            delete o;
            return Fail("a curve slot holds another object");
        }
        return true;
    };
    // Moves past the six numbers of a box that is not kept.
    auto skip_box = [this] {
        ON_BoundingBox b;
        return get_box(*this, b);
    };
    // Lines, polylines and arcs must lie in 2D or 3D. The NURBS branches have a range of their
    // own, 1 to 3, and do not use this.
    auto dim_ok = [this](int dim, const char *what) {
        if (dim >= 2 && dim <= 3) return true;
        return Fail("%s of dimension %d", what, dim);
    };

    // Meshes, points and instance references hold more after what is read here in newer layouts.
    if (id == bk_archive::kMeshId) return bk_archive::read_mesh(*this, major, minor, object);
    // Like its two neighbours, this call is not given exact, which therefore stays false, and
    // ReadObject lets leftover bytes pass.
    if (id == bk_archive::kPointId) return bk_archive::read_point(*this, major, minor, object);
    if (id == bk_archive::kInstanceRefId) return bk_archive::read_instance_ref(*this, major, minor, object);
    if (id == kLineCurveId) {
        auto c = std::make_unique<ON_LineCurve>();
        if (!version(1, 0) || !get_point(*this, c->m_line.from) || !get_point(*this, c->m_line.to) ||
            !get_interval(*this, c->m_t) || !ReadInt(&c->m_dim) || !dim_ok(c->m_dim, "a line"))
            return 0;
        *object = c.release();
        return 1;
    }
    if (id == kPolylineCurveId) {
        auto c = std::make_unique<ON_PolylineCurve>();
        int n = 0;
        if (!version(1, 0) || !ReadInt(&n)) return 0;
        // A point is 3 numbers, so 72 bytes left admit at most 3 points. This comes before the
        // loop that appends them.
        if (n < 0 || !fits(*this, static_cast<uint64_t>(n), 3)) return Fail("a polyline of %d points does not fit", n), 0;
        for (int i = 0; i < n; ++i) {
            ON_3dPoint p;
            if (!get_point(*this, p)) return 0;
            c->m_pline.Append(p);
        }
        if (!get_doubles(*this, c->m_t) || !ReadInt(&c->m_dim) || !dim_ok(c->m_dim, "a polyline")) return 0;
        *object = c.release();
        return 1;
    }
    if (id == kArcCurveId) {
        auto c = std::make_unique<ON_ArcCurve>();
        ON_3dPoint p[3];
        // The three points are read to reach the fields behind them. The arc itself is given by
        // plane, radius and angles.
        if (!version(1, 0) || !get_plane(*this, c->m_arc.plane) || !ReadDouble(&c->m_arc.radius) || !get_point(*this, p[0]) ||
            !get_point(*this, p[1]) || !get_point(*this, p[2]) || !get_interval(*this, c->m_arc.m_angle) ||
            !get_interval(*this, c->m_t) || !ReadInt(&c->m_dim) || !dim_ok(c->m_dim, "an arc"))
            return 0;
        *object = c.release();
        return 1;
    }
    if (id == kNurbsCurveId) {
        int dim = 0, rat = 0, order = 0, count = 0, r0 = 0, r1 = 0, nk = 0, ncv = 0;
        if (!version(1, 0) || !ReadInt(&dim) || !ReadInt(&rat) || !ReadInt(&order) || !ReadInt(&count) || !ReadInt(&r0) ||
            !ReadInt(&r1) || !skip_box())
            return 0;
        // An order below 2 or fewer points than the order makes no curve. These limits are checked
        // before Create gets the numbers.
        if (dim < 1 || dim > 3 || rat < 0 || rat > 1 || order < 2 || count < order)
            return Fail("a NURBS curve of dimension %d, order %d and %d points", dim, order, count), 0;
        const uint64_t cvdim = static_cast<uint64_t>(dim + rat);
        // Each point is counted with one number more than its coordinates, to allow for the knots.
        // A rational 3D curve thus needs 4 + 1 numbers, 40 bytes, per point.
        if (!fits(*this, static_cast<uint64_t>(count), cvdim + 1))
            return Fail("a NURBS curve of %d points does not fit", count), 0;
        auto c = std::make_unique<ON_NurbsCurve>();
        if (!c->Create(dim, rat != 0, order, count)) return Fail("a NURBS curve cannot be made"), 0;
        if (!ReadInt(&nk)) return 0;
        // Create has already sized the knot array from order and point count, so a different
        // stored count would run past it or leave part of it unset.
        if (nk != c->KnotCount()) return Fail("a NURBS curve has %d knots, not %d", nk, c->KnotCount()), 0;
        if (!ReadDouble(static_cast<size_t>(nk), c->m_knot) || !ReadInt(&ncv)) return 0;
        if (ncv != count) return Fail("a NURBS curve has %d points, not %d", ncv, count), 0;
        // The step in memory is m_cv_stride and the amount read is cvdim, since points need not be
        // packed in the object as they are in the archive.
        for (int i = 0; i < count; ++i)
            if (!ReadDouble(cvdim, c->m_cv + static_cast<size_t>(i) * static_cast<size_t>(c->m_cv_stride))) return 0;
        *object = c.release();
        return 1;
    }
    if (id == kPolyCurveId) {
        auto c = std::make_unique<ON_PolyCurve>();
        int n = 0, r0 = 0, r1 = 0;
        if (!version(1, 0) || !ReadInt(&n) || !ReadInt(&r0) || !ReadInt(&r1) || !skip_box()) return 0;
        // Eight bytes per segment is a loose lower limit, enough to stop an absurd count before
        // the loop; ReadObject checks each segment itself.
        if (n < 0 || static_cast<uint64_t>(n) > BytesLeftInChunk() / 8) return Fail("a poly curve of %d segments", n), 0;
        if (!get_doubles(*this, c->m_t)) return 0;
        for (int i = 0; i < n; ++i) {
            ON_Curve *s = nullptr;
            // One segment of an unknown class makes the whole poly curve unknown, because a curve
            // with a gap in it would be wrong.
            if (!read_curve(s)) return nested_unknown ? 3 : 0;
            c->m_segment.Append(s);
        }
        *object = c.release();
        return 1;
    }
    if (id == kNurbsSurfaceId) {
        int dim = 0, rat = 0, order[2] = {0, 0}, count[2] = {0, 0}, r0 = 0, r1 = 0;
        if (!version(1, 0) || !ReadInt(&dim) || !ReadInt(&rat) || !ReadInt(&order[0]) || !ReadInt(&order[1]) ||
            !ReadInt(&count[0]) || !ReadInt(&count[1]) || !ReadInt(&r0) || !ReadInt(&r1) || !skip_box())
            return 0;
        if (dim < 1 || dim > 3 || rat < 0 || rat > 1 || order[0] < 2 || order[1] < 2 || count[0] < order[0] ||
            count[1] < order[1])
            return Fail("a NURBS surface of dimension %d, orders %d, %d and %d x %d points", dim, order[0], order[1],
                        count[0], count[1]),
                   0;
        const uint64_t cvdim = static_cast<uint64_t>(dim + rat);
        // Treats the net as count[0] rows of count[1] points. For 4 x 5 rational points in 3D a
        // row is 20 numbers, and 4 such rows take 640 bytes. The row size is worked out in 64
        // bits.
        if (!fits(*this, static_cast<uint64_t>(count[0]), static_cast<uint64_t>(count[1]) * cvdim))
            return Fail("a NURBS surface of %d x %d points does not fit", count[0], count[1]), 0;
        auto s = std::make_unique<ON_NurbsSurface>();
        if (!s->Create(dim, rat != 0, order[0], order[1], count[0], count[1])) return Fail("a NURBS surface cannot be made"), 0;
        for (int d = 0; d < 2; ++d) {
            int nk = 0;
            if (!ReadInt(&nk)) return 0;
            // As with curves, the arrays were sized by Create, so the stored count has to match
            // before anything is read into them.
            if (nk != s->KnotCount(d)) return Fail("a NURBS surface has %d knots, not %d", nk, s->KnotCount(d)), 0;
            if (!ReadDouble(static_cast<size_t>(nk), s->m_knot[d])) return 0;
        }
        int ncv = 0;
        if (!ReadInt(&ncv)) return 0;
        if (ncv != count[0] * count[1]) return Fail("a NURBS surface has %d points", ncv), 0;
        for (int i = 0; i < count[0]; ++i)
            for (int j = 0; j < count[1]; ++j)
                if (!ReadDouble(cvdim, s->CV(i, j))) return 0;
        *object = s.release();
        return 1;
    }
    if (id == kPlaneSurfaceId) {
        auto s = std::make_unique<ON_PlaneSurface>();
        if (!version(1, 1) || !get_plane(*this, s->m_plane) || !get_interval(*this, s->m_domain[0]) ||
            !get_interval(*this, s->m_domain[1]) || !get_interval(*this, s->m_extents[0]) || !get_interval(*this, s->m_extents[1]))
            return 0;
        *object = s.release();
        return 1;
    }
    if (id == kRevSurfaceId) {
        auto s = std::make_unique<ON_RevSurface>();
        int transposed = 0;
        unsigned char have_curve = 0;
        if (!version(2, 0) || !get_point(*this, s->m_axis.from) || !get_point(*this, s->m_axis.to) ||
            !get_interval(*this, s->m_angle) || !get_interval(*this, s->m_t) || !get_box(*this, s->m_bbox) ||
            !ReadInt(&transposed) || !ReadChar(&have_curve))
            return 0;
        // The flags are tested before they become bool, so a value such as 2 is reported as damage
        // and not taken for true.
        if (transposed < 0 || transposed > 1 || have_curve > 1) return Fail("a surface of revolution with bad flags"), 0;
        s->m_bTransposed = transposed != 0;
        if (have_curve && !read_curve(s->m_curve)) return nested_unknown ? 3 : 0;
        *object = s.release();
        return 1;
    }
    if (id == kSumSurfaceId || id == kFlaggedSumSurfaceId) {
        auto s = std::make_unique<ON_SumSurface>();
        if (!version(1, 0) || !get_vector(*this, s->m_basepoint) || !get_box(*this, s->m_bbox)) return 0;
        for (ON_Curve *&c : s->m_curve) {
            // Starts at 1 because the common layout has no flags and needs both curves. The
            // flagged class overwrites it with the stored byte.
            unsigned char have_curve = 1;
            if (id == kFlaggedSumSurfaceId && !ReadChar(&have_curve)) return 0;
            if (have_curve > 1) return Fail("a sum surface with bad flags"), 0;
            // c refers to the surface's own slot, so the curve belongs to s as soon as it is read.
            // With a zero flag the slot is left as it was.
            if (have_curve && !read_curve(c)) return nested_unknown ? 3 : 0;
        }
        *object = s.release();
        return 1;
    }
    if (id == kBrepId) {
        if (!version(3, 2)) return 0;
        auto b = std::make_unique<ON_Brep>();
        const int rc = ReadBrepBody(*b);
        // Ownership passes on with 1 alone. For 0 and 3 the half-filled B-rep is freed on return.
        if (rc == 1) *object = b.release();
        return rc;
    }
    // Other classes are not known here; the caller passes the object over (the model lists
    // the objects it passed over).
    return 3;
}

// Works in stages: read the tables, check the indices, relink the elements, then give edges and
// trims their curves. Until the check has passed, index lists and intervals wait in side arrays
// and no index is followed. Returns 1, 0 or 3 like ReadObject, and b is not usable unless it
// returns 1.
int ON_BinaryArchive::ReadBrepBody(ON_Brep &b) {
    // min_size is a lower limit for the bytes of one element. With 100 bytes left and 40 per
    // vertex, 2 vertices pass and 3 fail, before any array is sized from the count.
    auto count = [this](int &n, uint64_t min_size) {
        if (!ReadInt(&n)) return false;
        if (n < 0 || static_cast<uint64_t>(n) > BytesLeftInChunk() / min_size) return Fail("a table of %d elements does not fit", n);
        return true;
    };
    auto in = [](int i, int n) { return i >= 0 && i < n; };
    // -1 means "no element" and is allowed in single references. The lists checked by indices have
    // no such entry, so there every number must name an element.
    auto in_or_none = [](int i, int n) { return i >= -1 && i < n; };
    auto indices = [&](const std::vector<int> &a, int n) {
        for (int i : a)
            if (!in(i, n)) return Fail("index %d is outside a table of %d", i, n);
        return true;
    };
    // Opens an element table's chunk and reads its version; the major version must be 1.
    auto begin_table = [this](int min_minor) {
        unsigned int tc = 0;
        int64_t value = 0;
        int major = 0, minor = 0;
        if (!BeginRead3dmChunk(&tc, &value)) return false;
        if (tc != kAnonymousChunk) {
            if (!(tc & ON_3dmTypecode::SHORT)) EndRead3dmChunk();
            return Fail("a B-rep table is missing");
        }
        if (!Read3dmChunkVersion(&major, &minor)) return false;
        // A newer minor version is accepted.
        if (major != 1 || minor < min_minor) return Fail("B-rep table version %d.%d is not known", major, minor);
        return true;
    };
    // Unknown classes in a table make the whole B-rep unknown (3); damage fails (0).
    int unknown = 0;
    // Reads a table made by write_slots. append returns false to refuse an object and must then
    // not have kept it, since it is deleted here; once it returns true the table owns it.
    auto read_slots = [&](auto &&append) {
        int n = 0;
        if (!begin_table(0) || !count(n, 4)) return false;
        for (int i = 0; i < n; ++i) {
            int present = 0;
            if (!ReadInt(&present)) return false;
            if (present == 0) {
                append(nullptr);
                continue;
            }
            if (present != 1) return Fail("a table slot holds the flag %d", present);
            ON_Object *o = nullptr;
            const int rc = ReadObject(&o);
            // An object of an unknown class leaves an empty slot, so later slots keep their
            // indices, and reading goes on. That way the message at the end can give the full
            // number.
            if (rc == 3) {
                ++unknown;
                append(nullptr);
                continue;
            }
            // ReadObject leaves o null when it returns 0, so the delete matters for an object that
            // append refused.
            if (rc != 1 || !append(o)) {
                delete o;
                return false;
            }
        }
        return EndRead3dmChunk();
    };
    // Makes the append function for one curve table. A null object passes as an empty slot, and
    // the class is tested before the cast and before the table takes the object.
    auto curve_into = [&](ON_CurveArray &a) {
        return [&](ON_Object *o) {
            if (o && !dynamic_cast<ON_Curve *>(o)) return Fail("a curve table holds another object");
            a.Append(static_cast<ON_Curve *>(o));
            return true;
        };
    };
    if (!read_slots(curve_into(b.m_C2)) || !read_slots(curve_into(b.m_C3))) return 0;
    if (!read_slots([&](ON_Object *o) {
            if (o && !dynamic_cast<ON_Surface *>(o)) return Fail("the surface table holds another object");
            b.m_S.Append(static_cast<ON_Surface *>(o));
            return true;
        }))
        return 0;

    // Indices refer to tables read later, so they are checked once every table is known.
    std::vector<std::vector<int>> vei, eti, lti, fli;
    int nv = 0, ne = 0, nt = 0, nl = 0, nf = 0;
    // A vertex is at least 40 bytes: index 4, point 24, count of its edge list 4, tolerance 8.
    if (!begin_table(0) || !count(nv, 40)) return 0;
    vei.resize(static_cast<size_t>(nv));
    for (int i = 0; i < nv; ++i) {
        ON_BrepVertex &v = b.m_V.AppendNew();
        int index = 0;
        if (!ReadInt(&index) || !get_point(*this, v.point) || !ReadIntArray(vei[static_cast<size_t>(i)]) ||
            !ReadDouble(&v.m_tolerance))
            return 0;
        // An element's number is its place in the table. The stored index is read to get past it
        // and then dropped, here and in the other tables.
        v.m_vertex_index = i;
    }
    if (!EndRead3dmChunk()) return 0;
    // What an edge or trim needs to see its curve: real is the part of the curve it uses, self its
    // own parameter range, and rev whether it runs backwards. They wait here because a curve index
    // cannot be followed until it has been checked.
    struct ProxyState {
        ON_Interval real, self;
        bool rev = false;
    };
    std::vector<ProxyState> eps, tps;
    // An edge with an empty trim list takes 64 bytes: seven integers, counting the length of that
    // list, are 28, the two intervals 32 and the tolerance 8, less the list's own 4 when it is
    // left out of the seven; the limit is the smallest record.
    if (!begin_table(0) || !count(ne, 64)) return 0;
    eti.resize(static_cast<size_t>(ne));
    eps.resize(static_cast<size_t>(ne));
    for (int i = 0; i < ne; ++i) {
        ON_BrepEdge &e = b.m_E.AppendNew();
        ProxyState &p = eps[static_cast<size_t>(i)];
        int index = 0, rev = 0;
        if (!ReadInt(&index) || !ReadInt(&e.m_c3i) || !ReadInt(&rev) || !get_interval(*this, p.real) || !ReadInt(&e.m_vi[0]) ||
            !ReadInt(&e.m_vi[1]) || !ReadIntArray(eti[static_cast<size_t>(i)]) || !ReadDouble(&e.m_tolerance) ||
            !get_interval(*this, p.self))
            return 0;
        if (rev < 0 || rev > 1) return Fail("edge %d has the flag %d", i, rev), 0;
        p.rev = rev != 0;
        e.m_edge_index = i;
    }
    if (!EndRead3dmChunk()) return 0;
    // A trim record has ten integers and twelve numbers, more than 128 bytes, so the limit is a
    // little loose but still bounds the arrays sized from nt.
    if (!begin_table(0) || !count(nt, 128)) return 0;
    tps.resize(static_cast<size_t>(nt));
    for (int i = 0; i < nt; ++i) {
        ON_BrepTrim &t = b.m_T.AppendNew();
        ProxyState &p = tps[static_cast<size_t>(i)];
        int index = 0, rev3d = 0, type = 0, iso = 0;
        // Takes the six numbers at the end of a trim record, which are not used.
        double extra[6];
        if (!ReadInt(&index) || !ReadInt(&t.m_c2i) || !get_interval(*this, p.real) || !ReadInt(&t.m_ei) ||
            !ReadInt(&t.m_vi[0]) || !ReadInt(&t.m_vi[1]) || !ReadInt(&rev3d) || !ReadInt(&type) || !ReadInt(&iso) ||
            !ReadInt(&t.m_li) || !ReadDouble(2, t.m_tolerance) || !get_interval(*this, p.self) || !ReadDouble(6, extra))
            return 0;
        if (rev3d < 0 || rev3d > 1) return Fail("trim %d has the flag %d", i, rev3d), 0;
        // The range is tested while the value is still an integer, so the casts to the
        // enumerations further down cannot produce a value outside them.
        if (type < 0 || type >= ON_BrepTrim::trim_type_count) return Fail("trim %d has type %d", i, type), 0;
        if (iso < 0 || iso >= ON_Surface::iso_count) return Fail("trim %d has iso flag %d", i, iso), 0;
        t.m_trim_index = i;
        t.m_bRev3d = rev3d != 0;
        t.m_type = static_cast<ON_BrepTrim::TYPE>(type);
        t.m_iso = static_cast<ON_Surface::ISO>(iso);
    }
    if (!EndRead3dmChunk()) return 0;
    // Four integers, with the list's count as one of them, make 16 bytes for a loop without trims.
    if (!begin_table(0) || !count(nl, 16)) return 0;
    lti.resize(static_cast<size_t>(nl));
    for (int i = 0; i < nl; ++i) {
        ON_BrepLoop &l = b.m_L.AppendNew();
        int index = 0, type = 0;
        if (!ReadInt(&index) || !ReadIntArray(lti[static_cast<size_t>(i)]) || !ReadInt(&type) || !ReadInt(&l.m_fi)) return 0;
        if (type < 0 || type >= ON_BrepLoop::type_count) return Fail("loop %d has type %d", i, type), 0;
        l.m_loop_index = i;
        l.m_type = static_cast<ON_BrepLoop::TYPE>(type);
    }
    if (!EndRead3dmChunk()) return 0;
    // The minor version must be at least 1 because the face identifiers are read below. A face
    // takes five integers, 20 bytes, plus 16 for its identifier, which gives 36.
    if (!begin_table(1) || !count(nf, 36)) return 0;
    fli.resize(static_cast<size_t>(nf));
    for (int i = 0; i < nf; ++i) {
        ON_BrepFace &f = b.m_F.AppendNew();
        int index = 0, rev = 0, reserved = 0;
        if (!ReadInt(&index) || !ReadIntArray(fli[static_cast<size_t>(i)]) || !ReadInt(&f.m_si) || !ReadInt(&rev) ||
            !ReadInt(&reserved))
            return 0;
        if (rev < 0 || rev > 1) return Fail("face %d has the flag %d", i, rev), 0;
        f.m_face_index = i;
        f.m_bRev = rev != 0;
    }
    // The identifiers are not kept, but they have to be read to reach the end of the table.
    for (int i = 0; i < nf; ++i) {
        ON_UUID face_id;
        if (!ReadUuid(face_id)) return 0;
    }
    if (!EndRead3dmChunk()) return 0;
    // The box and what follows it are not kept: the box is computed when asked for.
    if (!skip_box_and_rest()) return 0;
    // Tested after the whole body has been read, so damage further on is still reported as 0, and
    // before any use of the tables, which have empty slots where unknown objects stood.
    if (unknown > 0) return Fail("a B-rep with %d objects of unknown classes was skipped", unknown), 3;

    // Every index must name an element (or nothing where nothing is allowed).
    const int nc2 = b.m_C2.Count(), nc3 = b.m_C3.Count(), ns = b.m_S.Count();
    // A list is copied into its element after each of its entries has passed the check.
    for (int i = 0; i < nv; ++i) {
        if (!indices(vei[static_cast<size_t>(i)], ne)) return 0;
        b.m_V[i].m_ei.Append(static_cast<int>(vei[static_cast<size_t>(i)].size()), vei[static_cast<size_t>(i)].data());
    }
    for (int i = 0; i < ne; ++i) {
        ON_BrepEdge &e = b.m_E[i];
        // A missing curve or vertex is allowed as -1. An index equal to the table's size is
        // already outside.
        if (!in_or_none(e.m_c3i, nc3) || !in_or_none(e.m_vi[0], nv) || !in_or_none(e.m_vi[1], nv) ||
            !indices(eti[static_cast<size_t>(i)], nt))
            return Fail("edge %d refers to elements that are not there", i), 0;
        e.m_ti.Append(static_cast<int>(eti[static_cast<size_t>(i)].size()), eti[static_cast<size_t>(i)].data());
    }
    // Trims hold no lists, so there is nothing to copy and the check alone is needed.
    for (int i = 0; i < nt; ++i) {
        const ON_BrepTrim &t = b.m_T[i];
        if (!in_or_none(t.m_c2i, nc2) || !in_or_none(t.m_ei, ne) || !in_or_none(t.m_vi[0], nv) || !in_or_none(t.m_vi[1], nv) ||
            !in_or_none(t.m_li, nl))
            return Fail("trim %d refers to elements that are not there", i), 0;
    }
    for (int i = 0; i < nl; ++i) {
        ON_BrepLoop &l = b.m_L[i];
        if (!in_or_none(l.m_fi, nf) || !indices(lti[static_cast<size_t>(i)], nt))
            return Fail("loop %d refers to elements that are not there", i), 0;
        l.m_ti.Append(static_cast<int>(lti[static_cast<size_t>(i)].size()), lti[static_cast<size_t>(i)].data());
    }
    for (int i = 0; i < nf; ++i) {
        ON_BrepFace &f = b.m_F[i];
        if (!in_or_none(f.m_si, ns) || !indices(fli[static_cast<size_t>(i)], nl))
            return Fail("face %d refers to elements that are not there", i), 0;
        f.m_li.Append(static_cast<int>(fli[static_cast<size_t>(i)].size()), fli[static_cast<size_t>(i)].data());
    }
    // Comes after the last list is filled and checked, and before the curves are attached below.
    b.RelinkElements();

    // The edges' and trims' views of their curves.
    auto set_proxy = [this](ON_CurveProxy &p, const ON_Curve *c, const ProxyState &s, const char *kind, int i) {
        // An element without a curve is left without a proxy, and its stored intervals are not
        // looked at.
        if (!c) return true;
        if (!s.real.IsIncreasing() || !s.self.IsIncreasing()) return Fail("%s %d has an empty domain", kind, i);
        // The order matters: attach the whole curve, narrow it to the stored part, turn it round,
        // and set the element's own range last so that this range stands. With a curve over 0 to
        // 10, real 2 to 5 and self 0 to 1, the edge's 0 to 1 covers 2 to 5, or 5 back to 2 when
        // rev is set.
        p.SetProxyCurve(c, c->Domain());
        if (!p.SetProxyCurveDomain(s.real)) return Fail("%s %d runs outside its curve", kind, i);
        // The class is named in the call so that the proxy's own Reverse runs, not an override in
        // the edge or trim class. SetDomain below is called the same way.
        if (s.rev) p.ON_CurveProxy::Reverse();
        return p.ON_CurveProxy::SetDomain(s.self[0], s.self[1]);
    };
    for (int i = 0; i < ne; ++i) {
        ON_BrepEdge &e = b.m_E[i];
        // An index of -1 turns into a null curve. Other values were checked against the table
        // above, so the access is in range.
        if (!set_proxy(e, e.m_c3i >= 0 ? b.m_C3[e.m_c3i] : nullptr, eps[static_cast<size_t>(i)], "edge", i)) return 0;
    }
    for (int i = 0; i < nt; ++i) {
        ON_BrepTrim &t = b.m_T[i];
        if (!set_proxy(t, t.m_c2i >= 0 ? b.m_C2[t.m_c2i] : nullptr, tps[static_cast<size_t>(i)], "trim", i)) return 0;
    }
    return 1;
}

// After the element tables: the box, then chunks (meshes) and values this toolkit does not keep.
bool ON_BinaryArchive::skip_box_and_rest() {
    ON_BoundingBox box;
    if (!get_box(*this, box)) return false;
    // Runs until the data chunk is used up, which also meets ReadObject's demand that an exact
    // layout be read to its end.
    while (BytesLeftInChunk() > 0) {
        unsigned int tc = 0;
        int64_t value = 0;
        // A chunk header is looked for while at least 8 bytes are left. The closing integer of a
        // B-rep written here leaves 4, so it is passed over as four single bytes.
        if (BytesLeftInChunk() >= 8 && PeekAt3dmChunkType(&tc, &value) && tc == kAnonymousChunk) {
            if (!BeginRead3dmChunk(&tc, &value) || !EndRead3dmChunk()) return false;
            continue;
        }
        // Plain values after the meshes are skipped.
        unsigned char c = 0;
        if (!ReadChar(&c)) return false;
    }
    return true;
}

// Extrusions: an anonymous chunk of layout version 1.3 (two integers) holding the profile, the
// path from its start to its end over the normalized interval m_t of it, the up direction, the
// miter flags and normals of both ends, the path's parameter domain, the transposed flag, the
// profile count, the cap flags of both ends and a trailing chunk (empty here). Profiles are 2D
// curves whose x axis is up x path and y axis up (several are the segments of one poly curve,
// the outer one first); the path's domain is the extrusion's direction-1 domain.
namespace {
// The trailing chunk's bytes as other 3dm writers leave it when there is nothing in it.
const unsigned char kExtrusionTail[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
}  // namespace

bool ON_BinaryArchive::WriteExtrusion(const ON_Extrusion &e) {
    // The layout has no flag for a missing profile, and the pointer is followed in the chain
    // below.
    if (!e.m_profile) return Fail("an extrusion without a profile cannot be written");
    const ON_3dVector none(0.0, 0.0, 0.0);
    // The version is written as two integers, not through Write3dmChunkVersion, and ReadExtrusion
    // reads it so. The path is written whole, hence the interval 0 to 1. Miter flags, normals and
    // the transposed flag are zero, and the one cap setting is written for both ends.
    return BeginWrite3dmChunk(kAnonymousChunk) && WriteInt(1) && WriteInt(3) && WriteObject(*e.m_profile) &&
           put_point(*this, e.m_path.from) && put_point(*this, e.m_path.to) &&
           put_interval(*this, ON_Interval(0.0, 1.0)) && put_vector(*this, e.m_up) && WriteChar(0) && WriteChar(0) &&
           put_vector(*this, none) && put_vector(*this, none) && put_interval(*this, e.m_t) && WriteChar(0) &&
           WriteInt(e.m_profile_count) && WriteChar(e.m_bCap ? 1 : 0) && WriteChar(e.m_bCap ? 1 : 0) &&
           BeginWrite3dmChunk(kAnonymousChunk) && WriteByte(sizeof kExtrusionTail, kExtrusionTail) &&
           EndWrite3dmChunk() && EndWrite3dmChunk();
}

// One long else-if chain in which the conditions do the reading: the first that fails sets rc and
// the rest is passed over. Every path after the chunk is opened thus reaches the end, where the
// profile is settled and the chunk closed.
int ON_BinaryArchive::ReadExtrusion(ON_Object **object, bool *exact) {
    unsigned int tc = 0;
    int64_t length = 0;
    if (!BeginRead3dmChunk(&tc, &length)) return 0;
    int rc = 0;
    auto e = std::make_unique<ON_Extrusion>();
    int major = 0, minor = 0;
    ON_3dPoint from, to;
    // t picks the part of the line from "from" to "to" that is the path: for a line of length 10
    // and t from 0.25 to 0.75 the path runs from 2.5 to 7.5. domain is the parameter range along
    // it.
    ON_Interval t, domain;
    ON_3dVector up, n[2];
    unsigned char have_n[2] = {0, 0}, transposed = 0, cap[2] = {0, 0};
    int profiles = 0;
    ON_Object *profile = nullptr;
    ON_SimpleArray<const ON_Curve *> kept_profiles;
    // The count is stored first because GetProfiles is not given it as an argument. The list it
    // fills is not used afterwards; what counts is whether it succeeds.
    auto profiles_fit = [&] {
        e->m_profile_count = profiles;
        return e->GetProfiles(kept_profiles);
    };
    if (tc != kAnonymousChunk) {
        Fail("an extrusion opens with chunk %08x", tc);
    } else if (!ReadInt(&major) || !ReadInt(&minor)) {
    } else if (major != 1) {
        Fail("extrusion layout version %d.%d is not known", major, minor);
    } else if ((rc = ReadObject(&profile)) != 1) {
        // An unknown profile class makes the extrusion unknown as well, so 3 is passed on.
        if (rc != 3) rc = 0;
    } else if (!(e->m_profile = dynamic_cast<ON_Curve *>(profile))) {
        // rc has been 1 since the profile was read, so the failing branches from here on must set
        // it back.
        rc = 0;
        Fail("an extrusion's profile is no curve");
    } else if (!get_point(*this, from) || !get_point(*this, to) || !get_interval(*this, t) || !get_vector(*this, up) ||
               !ReadChar(&have_n[0]) || !ReadChar(&have_n[1]) || !get_vector(*this, n[0]) ||
               !get_vector(*this, n[1]) || !get_interval(*this, domain) || !ReadChar(&transposed) ||
               !ReadInt(&profiles) || !ReadChar(&cap[0]) || !ReadChar(&cap[1])) {
        rc = 0;
    } else if (have_n[0] > 1 || have_n[1] > 1 || transposed > 1 || cap[0] > 1 || cap[1] > 1) {
        rc = 0;
        Fail("an extrusion with bad flags");
    } else if (profiles < 1) {
        rc = 0;
        Fail("an extrusion of %d profiles", profiles);
    } else if (have_n[0] || have_n[1] || cap[0] != cap[1] || e->m_profile->Dimension() > 3 || !profiles_fit()) {
        // Mitered ends and a cap at one end only have no form here.
        rc = 3;
        Fail("an extrusion with miters, one cap or unreadable profiles was skipped");
    } else if (!t.IsValid() || !domain.IsIncreasing() || !from.IsValid() || !to.IsValid() ||
               !e->SetPathAndUp(ON_Line(from, to).PointAt(t[0]), ON_Line(from, to).PointAt(t[1]), up)) {
        rc = 0;
        Fail("an extrusion with a bad path");
    } else {
        // The stored path and up direction as they were written, where they are the ones set.
        if (t[0] == 0.0 && t[1] == 1.0) e->m_path = ON_Line(from, to);
        // When the direction that was set differs from the stored one by no more than the
        // tolerance, the stored one replaces it, so writing the extrusion again gives the same
        // numbers. A larger difference keeps the one that was set.
        if ((e->m_up - up).Length() <= ON_ZERO_TOLERANCE) e->m_up = up;
        // The transposed flag swaps the parameters only; the surface's points stay.
        e->m_t = domain;
        // Both cap flags are equal at this point, since a cap at one end was turned away above, so
        // the first speaks for both.
        e->m_bCap = cap[0] != 0;
        *exact = minor == 3;
        rc = 1;
    }
    // m_profile is null when the object read was no curve, and then nothing else holds it.
    // Otherwise the extrusion has it. Deleting a null pointer does nothing.
    if (!e->m_profile) delete profile;
    // A failure to close the chunk overrides the result so far, be it 1 or 3.
    if (!EndRead3dmChunk()) rc = 0;
    if (rc == 1) *object = e.release();
    return rc;
}

// Writing and reading curves, surfaces and B-reps. Each object is its class name followed by its
// fields; reading checks every count against the bytes left, every index against its table and
// every interval before building anything from it.
#include <brepkit/archive.h>
#include <brepkit/brepkit.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Objects inside objects (poly curve segments, profiles) nest at most this deep.
constexpr int kMaxObjectDepth = 16;

class DepthGuard {
public:
    explicit DepthGuard(int &depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard &) = delete;
    DepthGuard &operator=(const DepthGuard &) = delete;

private:
    int &depth_;
};

bool put_point(ON_BinaryArchive &a, const ON_3dPoint &p) { return a.WriteDouble(p.x) && a.WriteDouble(p.y) && a.WriteDouble(p.z); }
bool get_point(ON_BinaryArchive &a, ON_3dPoint &p) { return a.ReadDouble(&p.x) && a.ReadDouble(&p.y) && a.ReadDouble(&p.z); }
bool put_vector(ON_BinaryArchive &a, const ON_3dVector &v) { return a.WriteDouble(v.x) && a.WriteDouble(v.y) && a.WriteDouble(v.z); }
bool get_vector(ON_BinaryArchive &a, ON_3dVector &v) { return a.ReadDouble(&v.x) && a.ReadDouble(&v.y) && a.ReadDouble(&v.z); }
bool put_interval(ON_BinaryArchive &a, const ON_Interval &i) { return a.WriteDouble(i[0]) && a.WriteDouble(i[1]); }
bool get_interval(ON_BinaryArchive &a, ON_Interval &i) {
    double t[2];
    if (!a.ReadDouble(2, t)) return false;
    i.Set(t[0], t[1]);
    return true;
}
bool put_box(ON_BinaryArchive &a, const ON_BoundingBox &b) { return put_point(a, b.m_min) && put_point(a, b.m_max); }
bool get_box(ON_BinaryArchive &a, ON_BoundingBox &b) { return get_point(a, b.m_min) && get_point(a, b.m_max); }
bool put_plane(ON_BinaryArchive &a, const ON_Plane &p) {
    return put_point(a, p.origin) && put_vector(a, p.xaxis) && put_vector(a, p.yaxis) && put_vector(a, p.zaxis) &&
           a.WriteDouble(4, &p.plane_equation.x);
}
bool get_plane(ON_BinaryArchive &a, ON_Plane &p) {
    return get_point(a, p.origin) && get_vector(a, p.xaxis) && get_vector(a, p.yaxis) && get_vector(a, p.zaxis) &&
           a.ReadDouble(4, &p.plane_equation.x);
}
bool put_doubles(ON_BinaryArchive &a, const ON_SimpleArray<double> &d) {
    return a.WriteInt(d.Count()) && a.WriteDouble(static_cast<size_t>(d.Count()), d.Array());
}
bool get_doubles(ON_BinaryArchive &a, ON_SimpleArray<double> &d) {
    int n = 0;
    if (!a.ReadInt(&n)) return false;
    if (n < 0 || static_cast<uint64_t>(n) > a.BytesLeftInChunk() / 8) return a.Fail("%d numbers do not fit", n);
    d.SetCount(n);
    return a.ReadDouble(static_cast<size_t>(n), d.Array());
}

// Number of doubles of n points of size cv_size, refused when they cannot be in the bytes left.
bool fits(ON_BinaryArchive &a, uint64_t count, uint64_t size) {
    return size == 0 || count <= a.BytesLeftInChunk() / 8 / size;
}

}  // namespace

bool ON_BinaryArchive::WriteObject(const ON_Object &object) {
    DepthGuard guard(m_object_depth);
    if (m_object_depth > kMaxObjectDepth) return Fail("objects nest too deep");
    const char *name = object.ClassId()->ClassName();
    if (!WriteString(ON_String(name))) return false;
    auto write_curve = [this](const ON_Curve *c) { return c ? WriteObject(*c) : WriteString(ON_String("")); };

    if (const auto *c = dynamic_cast<const ON_LineCurve *>(&object))
        return put_point(*this, c->m_line.from) && put_point(*this, c->m_line.to) && put_interval(*this, c->m_t) &&
               WriteInt(c->m_dim);
    if (const auto *c = dynamic_cast<const ON_PolylineCurve *>(&object)) {
        if (!WriteInt(c->m_pline.Count())) return false;
        for (int i = 0; i < c->m_pline.Count(); ++i)
            if (!put_point(*this, c->m_pline[i])) return false;
        return put_doubles(*this, c->m_t) && WriteInt(c->m_dim);
    }
    if (const auto *c = dynamic_cast<const ON_ArcCurve *>(&object))
        return put_plane(*this, c->m_arc.plane) && WriteDouble(c->m_arc.radius) && put_interval(*this, c->m_arc.m_angle) &&
               put_interval(*this, c->m_t) && WriteInt(c->m_dim);
    if (const auto *c = dynamic_cast<const ON_NurbsCurve *>(&object)) {
        if (!WriteInt(c->m_dim) || !WriteInt(c->m_is_rat) || !WriteInt(c->m_order) || !WriteInt(c->m_cv_count) ||
            !WriteDouble(static_cast<size_t>(c->KnotCount()), c->m_knot))
            return false;
        const int cvdim = c->m_dim + (c->m_is_rat ? 1 : 0);
        for (int i = 0; i < c->m_cv_count; ++i)
            if (!WriteDouble(static_cast<size_t>(cvdim), c->m_cv + static_cast<size_t>(i) * static_cast<size_t>(c->m_cv_stride)))
                return false;
        return true;
    }
    if (const auto *c = dynamic_cast<const ON_PolyCurve *>(&object)) {
        if (!WriteInt(c->m_segment.Count())) return false;
        for (int i = 0; i < c->m_segment.Count(); ++i)
            if (!write_curve(c->m_segment[i])) return false;
        return put_doubles(*this, c->m_t);
    }
    if (const auto *s = dynamic_cast<const ON_NurbsSurface *>(&object)) {
        if (!WriteInt(s->m_dim) || !WriteInt(s->m_is_rat) || !WriteInt(s->m_order[0]) || !WriteInt(s->m_order[1]) ||
            !WriteInt(s->m_cv_count[0]) || !WriteInt(s->m_cv_count[1]))
            return false;
        for (int d = 0; d < 2; ++d)
            if (!WriteDouble(static_cast<size_t>(s->KnotCount(d)), s->m_knot[d])) return false;
        const int cvdim = s->m_dim + (s->m_is_rat ? 1 : 0);
        for (int i = 0; i < s->m_cv_count[0]; ++i)
            for (int j = 0; j < s->m_cv_count[1]; ++j)
                if (!WriteDouble(static_cast<size_t>(cvdim), s->CV(i, j))) return false;
        return true;
    }
    if (const auto *s = dynamic_cast<const ON_PlaneSurface *>(&object))
        return put_plane(*this, s->m_plane) && put_interval(*this, s->m_domain[0]) && put_interval(*this, s->m_domain[1]) &&
               put_interval(*this, s->m_extents[0]) && put_interval(*this, s->m_extents[1]);
    if (const auto *s = dynamic_cast<const ON_RevSurface *>(&object))
        return write_curve(s->m_curve) && put_point(*this, s->m_axis.from) && put_point(*this, s->m_axis.to) &&
               put_interval(*this, s->m_angle) && put_interval(*this, s->m_t) && WriteBool(s->m_bTransposed) &&
               put_box(*this, s->m_bbox);
    if (const auto *s = dynamic_cast<const ON_SumSurface *>(&object))
        return write_curve(s->m_curve[0]) && write_curve(s->m_curve[1]) && put_vector(*this, s->m_basepoint) &&
               put_box(*this, s->m_bbox);
    if (const auto *s = dynamic_cast<const ON_Extrusion *>(&object))
        return put_point(*this, s->m_path.from) && put_point(*this, s->m_path.to) && put_interval(*this, s->m_t) &&
               put_vector(*this, s->m_up) && write_curve(s->m_profile) && WriteBool(s->m_bCap);
    if (const auto *b = dynamic_cast<const ON_Brep *>(&object)) {
        auto write_curves = [&](const ON_CurveArray &a) {
            if (!WriteInt(a.Count())) return false;
            for (int i = 0; i < a.Count(); ++i)
                if (!write_curve(a[i])) return false;
            return true;
        };
        if (!write_curves(b->m_C2) || !write_curves(b->m_C3) || !WriteInt(b->m_S.Count())) return false;
        for (int i = 0; i < b->m_S.Count(); ++i)
            if (!(b->m_S[i] ? WriteObject(*b->m_S[i]) : WriteString(ON_String("")))) return false;
        if (!WriteInt(b->m_V.Count())) return false;
        for (const ON_BrepVertex &v : b->m_V)
            if (!put_point(*this, v.point) || !WriteDouble(v.m_tolerance) || !WriteIntArray(v.m_ei.Count(), v.m_ei.Array()))
                return false;
        if (!WriteInt(b->m_E.Count())) return false;
        for (const ON_BrepEdge &e : b->m_E)
            if (!WriteInt(e.m_c3i) || !WriteInt(e.m_vi[0]) || !WriteInt(e.m_vi[1]) ||
                !WriteIntArray(e.m_ti.Count(), e.m_ti.Array()) || !WriteDouble(e.m_tolerance) ||
                !put_interval(*this, e.ProxyCurveDomain()) || !put_interval(*this, e.Domain()) ||
                !WriteBool(e.ProxyCurveIsReversed()))
                return false;
        if (!WriteInt(b->m_T.Count())) return false;
        for (const ON_BrepTrim &t : b->m_T)
            if (!WriteInt(t.m_c2i) || !WriteInt(t.m_ei) || !WriteInt(t.m_vi[0]) || !WriteInt(t.m_vi[1]) ||
                !WriteBool(t.m_bRev3d) || !WriteInt(static_cast<int>(t.m_type)) || !WriteInt(static_cast<int>(t.m_iso)) ||
                !WriteInt(t.m_li) || !WriteDouble(2, t.m_tolerance) || !put_box(*this, t.m_pbox) ||
                !put_interval(*this, t.ProxyCurveDomain()) || !put_interval(*this, t.Domain()) ||
                !WriteBool(t.ProxyCurveIsReversed()))
                return false;
        if (!WriteInt(b->m_L.Count())) return false;
        for (const ON_BrepLoop &l : b->m_L)
            if (!WriteIntArray(l.m_ti.Count(), l.m_ti.Array()) || !WriteInt(static_cast<int>(l.m_type)) ||
                !WriteInt(l.m_fi) || !put_box(*this, l.m_pbox))
                return false;
        if (!WriteInt(b->m_F.Count())) return false;
        for (const ON_BrepFace &f : b->m_F)
            if (!WriteIntArray(f.m_li.Count(), f.m_li.Array()) || !WriteInt(f.m_si) || !WriteBool(f.m_bRev) ||
                !put_box(*this, f.m_bbox))
                return false;
        return true;
    }
    return Fail("objects of class %s cannot be written", name);
}

int ON_BinaryArchive::ReadObject(ON_Object **object) {
    if (!object) return 0;
    *object = nullptr;
    DepthGuard guard(m_object_depth);
    if (m_object_depth > kMaxObjectDepth) return Fail("objects nest too deep"), 0;
    ON_String name;
    if (!ReadString(name)) return 0;
    const std::string cls = name.Str();
    if (cls.empty()) return 1;  // a null slot

    // A curve in a slot; a null slot gives null.
    auto read_curve = [this](ON_Curve *&c) {
        ON_Object *o = nullptr;
        if (ReadObject(&o) != 1) {
            delete o;
            return false;
        }
        c = dynamic_cast<ON_Curve *>(o);
        if (o && !c) {
            delete o;
            return Fail("a curve slot holds another object");
        }
        return true;
    };

    if (cls == "ON_LineCurve") {
        auto c = std::make_unique<ON_LineCurve>();
        if (!get_point(*this, c->m_line.from) || !get_point(*this, c->m_line.to) || !get_interval(*this, c->m_t) ||
            !ReadInt(&c->m_dim))
            return 0;
        if (c->m_dim < 2 || c->m_dim > 3) return Fail("a line of dimension %d", c->m_dim), 0;
        *object = c.release();
        return 1;
    }
    if (cls == "ON_PolylineCurve") {
        auto c = std::make_unique<ON_PolylineCurve>();
        int n = 0;
        if (!ReadInt(&n)) return 0;
        if (n < 0 || !fits(*this, static_cast<uint64_t>(n), 3)) return Fail("a polyline of %d points does not fit", n), 0;
        for (int i = 0; i < n; ++i) {
            ON_3dPoint p;
            if (!get_point(*this, p)) return 0;
            c->m_pline.Append(p);
        }
        if (!get_doubles(*this, c->m_t) || !ReadInt(&c->m_dim)) return 0;
        if (c->m_dim < 2 || c->m_dim > 3) return Fail("a polyline of dimension %d", c->m_dim), 0;
        *object = c.release();
        return 1;
    }
    if (cls == "ON_ArcCurve") {
        auto c = std::make_unique<ON_ArcCurve>();
        if (!get_plane(*this, c->m_arc.plane) || !ReadDouble(&c->m_arc.radius) || !get_interval(*this, c->m_arc.m_angle) ||
            !get_interval(*this, c->m_t) || !ReadInt(&c->m_dim))
            return 0;
        if (c->m_dim < 2 || c->m_dim > 3) return Fail("an arc of dimension %d", c->m_dim), 0;
        *object = c.release();
        return 1;
    }
    if (cls == "ON_NurbsCurve") {
        int dim = 0, rat = 0, order = 0, count = 0;
        if (!ReadInt(&dim) || !ReadInt(&rat) || !ReadInt(&order) || !ReadInt(&count)) return 0;
        if (dim < 1 || dim > 3 || rat < 0 || rat > 1 || order < 2 || count < order)
            return Fail("a NURBS curve of dimension %d, order %d and %d points", dim, order, count), 0;
        const uint64_t cvdim = static_cast<uint64_t>(dim + rat);
        if (!fits(*this, static_cast<uint64_t>(count), cvdim + 2))
            return Fail("a NURBS curve of %d points does not fit", count), 0;
        auto c = std::make_unique<ON_NurbsCurve>();
        if (!c->Create(dim, rat != 0, order, count)) return Fail("a NURBS curve cannot be made"), 0;
        if (!ReadDouble(static_cast<size_t>(c->KnotCount()), c->m_knot)) return 0;
        for (int i = 0; i < count; ++i)
            if (!ReadDouble(cvdim, c->m_cv + static_cast<size_t>(i) * static_cast<size_t>(c->m_cv_stride))) return 0;
        *object = c.release();
        return 1;
    }
    if (cls == "ON_PolyCurve") {
        auto c = std::make_unique<ON_PolyCurve>();
        int n = 0;
        if (!ReadInt(&n)) return 0;
        if (n < 0 || static_cast<uint64_t>(n) > BytesLeftInChunk() / 4) return Fail("a poly curve of %d segments", n), 0;
        for (int i = 0; i < n; ++i) {
            ON_Curve *s = nullptr;
            if (!read_curve(s)) return 0;
            c->m_segment.Append(s);
        }
        if (!get_doubles(*this, c->m_t)) return 0;
        *object = c.release();
        return 1;
    }
    if (cls == "ON_NurbsSurface") {
        int dim = 0, rat = 0, order[2] = {0, 0}, count[2] = {0, 0};
        if (!ReadInt(&dim) || !ReadInt(&rat) || !ReadInt(&order[0]) || !ReadInt(&order[1]) || !ReadInt(&count[0]) ||
            !ReadInt(&count[1]))
            return 0;
        if (dim < 1 || dim > 3 || rat < 0 || rat > 1 || order[0] < 2 || order[1] < 2 || count[0] < order[0] ||
            count[1] < order[1])
            return Fail("a NURBS surface of dimension %d, orders %d, %d and %d x %d points", dim, order[0], order[1],
                        count[0], count[1]),
                   0;
        const uint64_t cvdim = static_cast<uint64_t>(dim + rat);
        if (!fits(*this, static_cast<uint64_t>(count[0]), static_cast<uint64_t>(count[1]) * cvdim))
            return Fail("a NURBS surface of %d x %d points does not fit", count[0], count[1]), 0;
        auto s = std::make_unique<ON_NurbsSurface>();
        if (!s->Create(dim, rat != 0, order[0], order[1], count[0], count[1])) return Fail("a NURBS surface cannot be made"), 0;
        for (int d = 0; d < 2; ++d)
            if (!ReadDouble(static_cast<size_t>(s->KnotCount(d)), s->m_knot[d])) return 0;
        for (int i = 0; i < count[0]; ++i)
            for (int j = 0; j < count[1]; ++j)
                if (!ReadDouble(cvdim, s->CV(i, j))) return 0;
        *object = s.release();
        return 1;
    }
    if (cls == "ON_PlaneSurface") {
        auto s = std::make_unique<ON_PlaneSurface>();
        if (!get_plane(*this, s->m_plane) || !get_interval(*this, s->m_domain[0]) || !get_interval(*this, s->m_domain[1]) ||
            !get_interval(*this, s->m_extents[0]) || !get_interval(*this, s->m_extents[1]))
            return 0;
        *object = s.release();
        return 1;
    }
    if (cls == "ON_RevSurface") {
        auto s = std::make_unique<ON_RevSurface>();
        if (!read_curve(s->m_curve) || !get_point(*this, s->m_axis.from) || !get_point(*this, s->m_axis.to) ||
            !get_interval(*this, s->m_angle) || !get_interval(*this, s->m_t) || !ReadBool(&s->m_bTransposed) ||
            !get_box(*this, s->m_bbox))
            return 0;
        *object = s.release();
        return 1;
    }
    if (cls == "ON_SumSurface") {
        auto s = std::make_unique<ON_SumSurface>();
        if (!read_curve(s->m_curve[0]) || !read_curve(s->m_curve[1]) || !get_vector(*this, s->m_basepoint) ||
            !get_box(*this, s->m_bbox))
            return 0;
        *object = s.release();
        return 1;
    }
    if (cls == "ON_Extrusion") {
        auto s = std::make_unique<ON_Extrusion>();
        if (!get_point(*this, s->m_path.from) || !get_point(*this, s->m_path.to) || !get_interval(*this, s->m_t) ||
            !get_vector(*this, s->m_up) || !read_curve(s->m_profile) || !ReadBool(&s->m_bCap))
            return 0;
        *object = s.release();
        return 1;
    }
    if (cls == "ON_Brep") {
        auto b = std::make_unique<ON_Brep>();
        if (!ReadBrepBody(*b)) return 0;
        *object = b.release();
        return 1;
    }
    // Other classes are not known here; the caller skips the record that holds one.
    Fail("objects of class %s are not known; skipped", cls.c_str());
    return 3;
}

bool ON_BinaryArchive::ReadBrepBody(ON_Brep &b) {
    auto count = [this](int &n, uint64_t min_size) {
        if (!ReadInt(&n)) return false;
        if (n < 0 || static_cast<uint64_t>(n) > BytesLeftInChunk() / min_size) return Fail("a table of %d elements does not fit", n);
        return true;
    };
    auto in = [](int i, int n) { return i >= 0 && i < n; };
    auto in_or_none = [](int i, int n) { return i >= -1 && i < n; };
    auto indices = [&](const std::vector<int> &a, int n) {
        for (int i : a)
            if (!in(i, n)) return Fail("index %d is outside a table of %d", i, n);
        return true;
    };

    int n = 0;
    for (ON_CurveArray *curves : {&b.m_C2, &b.m_C3}) {
        if (!count(n, 4)) return false;
        for (int i = 0; i < n; ++i) {
            ON_Object *o = nullptr;
            if (ReadObject(&o) != 1) return delete o, false;
            auto *c = dynamic_cast<ON_Curve *>(o);
            if (o && !c) return delete o, Fail("a curve table holds another object");
            curves->Append(c);
        }
    }
    if (!count(n, 4)) return false;
    for (int i = 0; i < n; ++i) {
        ON_Object *o = nullptr;
        if (ReadObject(&o) != 1) return delete o, false;
        auto *s = dynamic_cast<ON_Surface *>(o);
        if (o && !s) return delete o, Fail("the surface table holds another object");
        b.m_S.Append(s);
    }
    // Element counts come first in each table; indices refer to tables read later, so they are
    // checked once every table is known.
    std::vector<std::vector<int>> vei, eti, lti, fli;
    int nv = 0, ne = 0, nt = 0, nl = 0, nf = 0;
    if (!count(nv, 32)) return false;
    vei.resize(static_cast<size_t>(nv));
    for (int i = 0; i < nv; ++i) {
        ON_BrepVertex &v = b.m_V.AppendNew();
        v.m_vertex_index = i;
        if (!get_point(*this, v.point) || !ReadDouble(&v.m_tolerance) || !ReadIntArray(vei[static_cast<size_t>(i)])) return false;
    }
    struct ProxyState {
        ON_Interval real, self;
        bool rev = false;
    };
    std::vector<ProxyState> eps, tps;
    if (!count(ne, 56)) return false;
    eti.resize(static_cast<size_t>(ne));
    eps.resize(static_cast<size_t>(ne));
    for (int i = 0; i < ne; ++i) {
        ON_BrepEdge &e = b.m_E.AppendNew();
        e.m_edge_index = i;
        ProxyState &p = eps[static_cast<size_t>(i)];
        if (!ReadInt(&e.m_c3i) || !ReadInt(&e.m_vi[0]) || !ReadInt(&e.m_vi[1]) || !ReadIntArray(eti[static_cast<size_t>(i)]) ||
            !ReadDouble(&e.m_tolerance) || !get_interval(*this, p.real) || !get_interval(*this, p.self) || !ReadBool(&p.rev))
            return false;
    }
    if (!count(nt, 100)) return false;
    tps.resize(static_cast<size_t>(nt));
    for (int i = 0; i < nt; ++i) {
        ON_BrepTrim &t = b.m_T.AppendNew();
        t.m_trim_index = i;
        ProxyState &p = tps[static_cast<size_t>(i)];
        int type = 0, iso = 0;
        if (!ReadInt(&t.m_c2i) || !ReadInt(&t.m_ei) || !ReadInt(&t.m_vi[0]) || !ReadInt(&t.m_vi[1]) || !ReadBool(&t.m_bRev3d) ||
            !ReadInt(&type) || !ReadInt(&iso) || !ReadInt(&t.m_li) || !ReadDouble(2, t.m_tolerance) || !get_box(*this, t.m_pbox) ||
            !get_interval(*this, p.real) || !get_interval(*this, p.self) || !ReadBool(&p.rev))
            return false;
        if (type < 0 || type >= ON_BrepTrim::trim_type_count) return Fail("trim %d has type %d", i, type);
        if (iso < 0 || iso >= ON_Surface::iso_count) return Fail("trim %d has iso flag %d", i, iso);
        t.m_type = static_cast<ON_BrepTrim::TYPE>(type);
        t.m_iso = static_cast<ON_Surface::ISO>(iso);
    }
    if (!count(nl, 60)) return false;
    lti.resize(static_cast<size_t>(nl));
    for (int i = 0; i < nl; ++i) {
        ON_BrepLoop &l = b.m_L.AppendNew();
        l.m_loop_index = i;
        int type = 0;
        if (!ReadIntArray(lti[static_cast<size_t>(i)]) || !ReadInt(&type) || !ReadInt(&l.m_fi) || !get_box(*this, l.m_pbox))
            return false;
        if (type < 0 || type >= ON_BrepLoop::type_count) return Fail("loop %d has type %d", i, type);
        l.m_type = static_cast<ON_BrepLoop::TYPE>(type);
    }
    if (!count(nf, 56)) return false;
    fli.resize(static_cast<size_t>(nf));
    for (int i = 0; i < nf; ++i) {
        ON_BrepFace &f = b.m_F.AppendNew();
        f.m_face_index = i;
        if (!ReadIntArray(fli[static_cast<size_t>(i)]) || !ReadInt(&f.m_si) || !ReadBool(&f.m_bRev) || !get_box(*this, f.m_bbox))
            return false;
    }

    // Every index must name an element (or nothing where nothing is allowed).
    const int nc2 = b.m_C2.Count(), nc3 = b.m_C3.Count(), ns = b.m_S.Count();
    for (int i = 0; i < nv; ++i) {
        if (!indices(vei[static_cast<size_t>(i)], ne)) return false;
        b.m_V[i].m_ei.Append(static_cast<int>(vei[static_cast<size_t>(i)].size()), vei[static_cast<size_t>(i)].data());
    }
    for (int i = 0; i < ne; ++i) {
        ON_BrepEdge &e = b.m_E[i];
        if (!in_or_none(e.m_c3i, nc3) || !in_or_none(e.m_vi[0], nv) || !in_or_none(e.m_vi[1], nv) ||
            !indices(eti[static_cast<size_t>(i)], nt))
            return Fail("edge %d refers to elements that are not there", i);
        e.m_ti.Append(static_cast<int>(eti[static_cast<size_t>(i)].size()), eti[static_cast<size_t>(i)].data());
    }
    for (int i = 0; i < nt; ++i) {
        const ON_BrepTrim &t = b.m_T[i];
        if (!in_or_none(t.m_c2i, nc2) || !in_or_none(t.m_ei, ne) || !in_or_none(t.m_vi[0], nv) || !in_or_none(t.m_vi[1], nv) ||
            !in_or_none(t.m_li, nl))
            return Fail("trim %d refers to elements that are not there", i);
    }
    for (int i = 0; i < nl; ++i) {
        ON_BrepLoop &l = b.m_L[i];
        if (!in_or_none(l.m_fi, nf) || !indices(lti[static_cast<size_t>(i)], nt)) return Fail("loop %d refers to elements that are not there", i);
        l.m_ti.Append(static_cast<int>(lti[static_cast<size_t>(i)].size()), lti[static_cast<size_t>(i)].data());
    }
    for (int i = 0; i < nf; ++i) {
        ON_BrepFace &f = b.m_F[i];
        if (!in_or_none(f.m_si, ns) || !indices(fli[static_cast<size_t>(i)], nl)) return Fail("face %d refers to elements that are not there", i);
        f.m_li.Append(static_cast<int>(fli[static_cast<size_t>(i)].size()), fli[static_cast<size_t>(i)].data());
    }
    b.RelinkElements();

    // The edges' and trims' views of their curves.
    auto set_proxy = [this](ON_CurveProxy &p, const ON_Curve *c, const ProxyState &s, const char *kind, int i) {
        if (!c) return true;
        if (!s.real.IsIncreasing() || !s.self.IsIncreasing()) return Fail("%s %d has an empty domain", kind, i);
        p.SetProxyCurve(c, c->Domain());
        if (!p.SetProxyCurveDomain(s.real)) return Fail("%s %d runs outside its curve", kind, i);
        if (s.rev) p.ON_CurveProxy::Reverse();
        return p.ON_CurveProxy::SetDomain(s.self[0], s.self[1]);
    };
    for (int i = 0; i < ne; ++i) {
        ON_BrepEdge &e = b.m_E[i];
        if (!set_proxy(e, e.m_c3i >= 0 ? b.m_C3[e.m_c3i] : nullptr, eps[static_cast<size_t>(i)], "edge", i)) return false;
    }
    for (int i = 0; i < nt; ++i) {
        ON_BrepTrim &t = b.m_T[i];
        if (!set_proxy(t, t.m_c2i >= 0 ? b.m_C2[t.m_c2i] : nullptr, tps[static_cast<size_t>(i)], "trim", i)) return false;
    }
    return true;
}

// OCCT's booleans as an oracle for the boolean tests (see occt_oracle.h). The solids are sewn
// from faces on OCCT's own planes, cylinders, spheres and tori, so that its results keep exact
// surfaces and its volumes are those of the shapes, not of approximations.
#include "occt_oracle.h"

#include <nurbsolid/boolean_records.h>

#include <cstdio>

#ifdef NS_TEST_OCCT
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Curve2d.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_BooleanOperation.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_Shell.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Cone.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Sphere.hxx>
#include <gp_Torus.hxx>
#include <gp_Trsf.hxx>

#include "brep_measure.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>
#endif

namespace ns_test {

std::string OcctResult::text() const {
    char s[200];
    std::snprintf(s, sizeof s, "OCCT: %s, %s, %d solid(s), %s, volume %.12g", done ? "done" : "not done",
                  valid ? "valid" : "invalid", solids, closed ? "closed" : "not closed", volume);
    return message.empty() ? std::string(s) : std::string(s) + " (" + message + ")";
}

#ifdef NS_TEST_OCCT

struct OcctSolid::Shape {
    TopoDS_Shape shape;
};

bool occt_available() { return true; }

namespace {

OcctSolid wrap(const TopoDS_Shape &s) {
    if (s.IsNull()) return {};
    return OcctSolid(std::make_shared<const OcctSolid::Shape>(OcctSolid::Shape{s}));
}

// The solid bounded by the faces, sewn into one shell and turned outward.
OcctSolid sewn_solid(const std::vector<TopoDS_Face> &faces) {
    try {
        BRepBuilderAPI_Sewing sewing(1e-7);
        for (const TopoDS_Face &f : faces) sewing.Add(f);
        sewing.Perform();
        const TopoDS_Shape sewn = sewing.SewedShape();
        if (sewn.IsNull() || sewn.ShapeType() != TopAbs_SHELL) return {};
        TopoDS_Solid solid = BRepBuilderAPI_MakeSolid(TopoDS::Shell(sewn)).Solid();
        BRepLib::OrientClosedSolid(solid);
        return wrap(solid);
    } catch (const Standard_Failure &) {
        return {};
    }
}

// True when every edge of the shell joins two of its faces, or is a seam or a pole of one face.
// (BRep_Tool's test of this is out of reach: Debian 7.6's BRep_Tool.hxx and BRep_Builder.hxx
// include a header the package lacks.)
bool shell_closed(const TopoDS_Shell &shell) {
    return BRepCheck_Shell(shell).Closed() == BRepCheck_NoError;
}

// The solid bounded by one closed face (a whole sphere or torus).
OcctSolid one_face_solid(const TopoDS_Face &face) {
    try {
        TopoDS_Builder builder;
        TopoDS_Shell shell;
        builder.MakeShell(shell);
        builder.Add(shell, face);
        shell.Closed(shell_closed(shell));
        TopoDS_Solid solid;
        builder.MakeSolid(solid);
        builder.Add(solid, shell);
        BRepLib::OrientClosedSolid(solid);
        return wrap(solid);
    } catch (const Standard_Failure &) {
        return {};
    }
}

TopoDS_Face polygon_face(const gp_Pnt &a, const gp_Pnt &b, const gp_Pnt &c, const gp_Pnt &d) {
    return BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakePolygon(a, b, c, d, true).Wire(), true).Face();
}

TopoDS_Face disc(const gp_Pnt &c, double r) {
    const gp_Circ circle(gp_Ax2(c, gp_Dir(0, 0, 1)), r);
    return BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire(), true)
        .Face();
}

// The span boundaries of a curve or of a surface in one direction, where it is less smooth
// than twice differentiable, from the interval count and the intervals OCCT gives.
template <class Count, class Fill>
std::vector<double> breaks_of(const Count &count, const Fill &fill) {
    const int n = count(GeomAbs_C2);
    TColStd_Array1OfReal t(1, n + 1);
    fill(t, GeomAbs_C2);
    std::vector<double> out;
    for (int i = 1; i <= n + 1; ++i) out.push_back(t(i));
    return out;
}

// The volume the faces enclose, by the same integral as our own results' (ns_test::trim_flux):
// each face's flux of P along the curves of its edges in its (u, v), the edges taken the way
// the face runs them on its surface, and the flux turned for a face facing against its surface.
double trims_volume(const TopoDS_Shape &s) {
    double flux = 0.0;
    for (TopExp_Explorer fx(s, TopAbs_FACE); fx.More(); fx.Next()) {
        const TopoDS_Face face = TopoDS::Face(fx.Current());
        const TopoDS_Face forward = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
        const BRepAdaptor_Surface surface(forward, true);
        const std::vector<double> u_spans =
            breaks_of([&](GeomAbs_Shape c) { return surface.NbUIntervals(c); },
                      [&](TColStd_Array1OfReal &t, GeomAbs_Shape c) { surface.UIntervals(t, c); });
        auto density = [&](double u, double v) {
            gp_Pnt p;
            gp_Vec du, dv;
            surface.D1(u, v, p, du, dv);
            return gp_Vec(p.XYZ()).Dot(du.Crossed(dv));
        };
        double face_flux = 0.0;
        for (TopExp_Explorer ex(forward, TopAbs_EDGE); ex.More(); ex.Next()) {
            const TopoDS_Edge edge = TopoDS::Edge(ex.Current());
            // An edge inside the face (where a solid touched it along a line) bounds nothing.
            if (edge.Orientation() != TopAbs_FORWARD && edge.Orientation() != TopAbs_REVERSED) continue;
            const BRepAdaptor_Curve2d c(edge, forward);
            const std::vector<double> t_spans =
                breaks_of([&](GeomAbs_Shape k) { return c.NbIntervals(k); },
                          [&](TColStd_Array1OfReal &t, GeomAbs_Shape k) { c.Intervals(t, k); });
            const bool reversed = edge.Orientation() == TopAbs_REVERSED;
            const double t0 = c.FirstParameter(), t1 = c.LastParameter();
            face_flux += ns_test::trim_flux(
                density, surface.FirstUParameter(), u_spans, reversed ? t1 : t0, reversed ? t0 : t1, t_spans,
                [&](double t, ON_3dPoint &uv, ON_3dVector &duv) {
                    gp_Pnt2d q;
                    gp_Vec2d d;
                    c.D1(t, q, d);
                    uv = ON_3dPoint(q.X(), q.Y(), 0.0);
                    duv = ON_3dVector(d.X(), d.Y(), 0.0);
                },
                4);
        }
        flux += face.Orientation() == TopAbs_REVERSED ? -face_flux : face_flux;
    }
    return flux / 3.0;
}

// The widest gap between an edge's 3D curve and its face's surface at the edge's curve in the
// face's (u, v), at even steps of each edge of each face.
double edge_gap(const TopoDS_Shape &s) {
    double gap = 0.0;
    for (TopExp_Explorer fx(s, TopAbs_FACE); fx.More(); fx.Next()) {
        const TopoDS_Face face = TopoDS::Face(fx.Current());
        const BRepAdaptor_Surface surface(face, false);
        for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next()) {
            const TopoDS_Edge edge = TopoDS::Edge(ex.Current());
            const BRepAdaptor_Curve c3(edge);
            const BRepAdaptor_Curve2d c2(edge, face);
            for (int k = 0; k <= 64; ++k) {
                const double t = c2.FirstParameter() + (c2.LastParameter() - c2.FirstParameter()) * k / 64;
                const gp_Pnt2d uv = c2.Value(t);
                gap = std::max(gap, surface.Value(uv.X(), uv.Y()).Distance(c3.Value(t)));
            }
        }
    }
    return gap;
}

OcctResult measure(const TopoDS_Shape &s) {
    OcctResult r;
    r.done = true;
    r.valid = BRepCheck_Analyzer(s).IsValid();
    bool shells_closed = true;
    for (TopExp_Explorer solid(s, TopAbs_SOLID); solid.More(); solid.Next()) {
        ++r.solids;
        for (TopExp_Explorer shell(solid.Current(), TopAbs_SHELL); shell.More(); shell.Next())
            shells_closed = shells_closed && shell_closed(TopoDS::Shell(shell.Current()));
    }
    r.closed = r.valid && r.solids > 0 && shells_closed;
    GProp_GProps props;
    BRepGProp::VolumeProperties(s, props, 1e-10);
    r.volume = props.Mass();
    r.trims_volume = trims_volume(s);
    r.edge_gap = edge_gap(s);
    Bnd_Box box;
    BRepBndLib::AddOptimal(s, box, false, false);
    if (!box.IsVoid()) {
        double x0, y0, z0, x1, y1, z1;
        box.Get(x0, y0, z0, x1, y1, z1);
        r.extent = std::max({x1 - x0, y1 - y0, z1 - z0});
    }
    return r;
}

}  // namespace

OcctSolid occt_box(double x0, double x1, double y0, double y1, double z0, double z1) {
    const gp_Pnt p[8] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                         {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    return sewn_solid({polygon_face(p[0], p[3], p[2], p[1]), polygon_face(p[4], p[5], p[6], p[7]),
                       polygon_face(p[0], p[1], p[5], p[4]), polygon_face(p[1], p[2], p[6], p[5]),
                       polygon_face(p[2], p[3], p[7], p[6]), polygon_face(p[3], p[0], p[4], p[7])});
}

OcctSolid occt_cylinder(double cx, double cy, double r, double z0, double z1) {
    const gp_Cylinder cyl(gp_Ax3(gp_Pnt(cx, cy, 0), gp_Dir(0, 0, 1)), r);
    return sewn_solid({BRepBuilderAPI_MakeFace(cyl, 0.0, 2.0 * M_PI, z0, z1).Face(), disc(gp_Pnt(cx, cy, z0), r),
                       disc(gp_Pnt(cx, cy, z1), r)});
}

OcctSolid occt_sphere(double r) {
    return one_face_solid(BRepBuilderAPI_MakeFace(gp_Sphere(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), r)).Face());
}

OcctSolid occt_lower_hemisphere(double r) {
    const gp_Sphere sphere(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), r);
    return sewn_solid({BRepBuilderAPI_MakeFace(sphere, 0.0, 2.0 * M_PI, -M_PI / 2, 0.0).Face(), disc(gp_Pnt(0, 0, 0), r)});
}

OcctSolid occt_torus(double major, double minor) {
    return one_face_solid(
        BRepBuilderAPI_MakeFace(gp_Torus(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), major, minor)).Face());
}

OcctSolid occt_cone(double r, double h) {
    // OCCT's cone narrows along its axis for a negative half-angle; its v runs along the side
    // from the base circle to the apex.
    const double slant = std::hypot(r, h);
    const gp_Cone cone(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), -std::atan2(r, h), r);
    return sewn_solid({BRepBuilderAPI_MakeFace(cone, 0.0, 2.0 * M_PI, 0.0, slant).Face(), disc(gp_Pnt(0, 0, 0), r)});
}

OcctSolid occt_moved(const OcctSolid &a, const double m[12]) {
    if (a.empty()) return {};
    try {
        gp_Trsf motion;
        motion.SetValues(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]);
        return wrap(BRepBuilderAPI_Transform(a.shape()->shape, motion, true).Shape());
    } catch (const Standard_Failure &) {
        return {};
    }
}

OcctResult occt_boolean(const OcctSolid &a, const OcctSolid &b, int op, OcctSolid *shape) {
    OcctResult r;
    if (a.empty() || b.empty()) {
        r.message = "an operand could not be built";
        return r;
    }
    try {
        const TopoDS_Shape &sa = a.shape()->shape, &sb = b.shape()->shape;
        TopoDS_Shape out;
        std::ostringstream errors;
        auto run = [&](BRepAlgoAPI_BooleanOperation &&algo) {
            if (algo.HasErrors()) {
                algo.DumpErrors(errors);
                return false;
            }
            out = algo.Shape();
            return true;
        };
        const bool ok = op == BOOLEAN_UNION       ? run(BRepAlgoAPI_Fuse(sa, sb))
                        : op == BOOLEAN_INTERSECT ? run(BRepAlgoAPI_Common(sa, sb))
                                                  : run(BRepAlgoAPI_Cut(sa, sb));
        if (!ok) {
            r.message = errors.str();
            return r;
        }
        if (shape) *shape = wrap(out);
        return measure(out);
    } catch (const Standard_Failure &e) {
        r.message = std::string("OCCT threw: ") + e.GetMessageString();
        return r;
    }
}

OcctSolid occt_boolean_shape(const OcctSolid &a, const OcctSolid &b, int op) {
    if (a.empty() || b.empty()) return {};
    try {
        const TopoDS_Shape &sa = a.shape()->shape, &sb = b.shape()->shape;
        if (op == BOOLEAN_UNION) return wrap(BRepAlgoAPI_Fuse(sa, sb).Shape());
        if (op == BOOLEAN_INTERSECT) return wrap(BRepAlgoAPI_Common(sa, sb).Shape());
        return wrap(BRepAlgoAPI_Cut(sa, sb).Shape());
    } catch (const Standard_Failure &) {
        return {};
    }
}

OcctResult occt_measure(const OcctSolid &a) {
    if (a.empty()) {
        OcctResult r;
        r.message = "the solid could not be built";
        return r;
    }
    return measure(a.shape()->shape);
}

#else

struct OcctSolid::Shape {};

bool occt_available() { return false; }
OcctSolid occt_box(double, double, double, double, double, double) { return {}; }
OcctSolid occt_cylinder(double, double, double, double, double) { return {}; }
OcctSolid occt_sphere(double) { return {}; }
OcctSolid occt_lower_hemisphere(double) { return {}; }
OcctSolid occt_torus(double, double) { return {}; }
OcctSolid occt_cone(double, double) { return {}; }
OcctSolid occt_moved(const OcctSolid &, const double *) { return {}; }

OcctResult occt_boolean(const OcctSolid &, const OcctSolid &, int, OcctSolid *) {
    OcctResult r;
    r.message = "built without OCCT";
    return r;
}

OcctSolid occt_boolean_shape(const OcctSolid &, const OcctSolid &, int) { return {}; }

OcctResult occt_measure(const OcctSolid &) {
    OcctResult r;
    r.message = "built without OCCT";
    return r;
}

#endif

}  // namespace ns_test

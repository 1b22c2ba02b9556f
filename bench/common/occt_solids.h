#pragma once
// Boxes and capped cylinders as OCCT solids, for the benchmarks that run OCCT's booleans as a
// peer. Debian 12's OCCT 7.6 headers lack NCollection_AliasedArray.hxx, which the primitive
// makers include: the solids are sewn from faces instead and turned outward.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepLib.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Cylinder.hxx>

#include <cmath>
#include <vector>

namespace occt_solids {

inline TopoDS_Shape sewn_solid(const std::vector<TopoDS_Face> &faces) {
    BRepBuilderAPI_Sewing sewing(1e-6);
    for (const TopoDS_Face &f : faces) sewing.Add(f);
    sewing.Perform();
    TopoDS_Solid solid = BRepBuilderAPI_MakeSolid(TopoDS::Shell(sewing.SewedShape())).Solid();
    BRepLib::OrientClosedSolid(solid);
    return solid;
}

inline TopoDS_Face polygon_face(const gp_Pnt &a, const gp_Pnt &b, const gp_Pnt &c, const gp_Pnt &d) {
    return BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakePolygon(a, b, c, d, true).Wire(), true).Face();
}

// The box [x0, x1] x [y0, y1] x [z0, z1].
inline TopoDS_Shape box(double x0, double y0, double z0, double x1, double y1, double z1) {
    const gp_Pnt p[8] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                         {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    return sewn_solid({polygon_face(p[0], p[3], p[2], p[1]), polygon_face(p[4], p[5], p[6], p[7]),
                       polygon_face(p[0], p[1], p[5], p[4]), polygon_face(p[1], p[2], p[6], p[5]),
                       polygon_face(p[2], p[3], p[7], p[6]), polygon_face(p[3], p[0], p[4], p[7])});
}

inline TopoDS_Face disc(const gp_Pnt &c, double r) {
    const gp_Circ circle(gp_Ax2(c, gp_Dir(0, 0, 1)), r);
    return BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire(), true)
        .Face();
}

// The cylinder of radius r about the vertical line through (cx, cy), from z0 to z1, capped.
inline TopoDS_Shape cylinder(double cx, double cy, double r, double z0, double z1) {
    const gp_Cylinder cyl(gp_Ax3(gp_Pnt(cx, cy, 0), gp_Dir(0, 0, 1)), r);
    return sewn_solid({BRepBuilderAPI_MakeFace(cyl, 0.0, 2.0 * M_PI, z0, z1).Face(), disc(gp_Pnt(cx, cy, z0), r),
                       disc(gp_Pnt(cx, cy, z1), r)});
}

}  // namespace occt_solids

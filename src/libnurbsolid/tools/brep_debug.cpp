// Debug output of the B-rep library: event dumps, TikZ and plot3 drawings, and small utilities.
#include <nurbsolid/brep_debug.h>
#include <nurbsolid/surface_services.h>

#include <brepkit/brepkit.h>
#include <zn/mat.h>
#include <zu/log.h>
#include <zv/plot3.h>

#include <cfloat>
#include <cstdarg>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A null curve prints nothing, but the indent is still pushed and popped in pairs, so the log's
// nesting stays even.
void dump_curve(const ON_Curve *curve, ON_TextLog &log) {
    log.PushIndent();
    if (curve) curve->Dump(log);
    log.PopIndent();
}

// The attribute sits on a separate declaration because GCC does not take it on a definition. It
// lets the compiler check the arguments from position 2 on against the format string in position
// 1.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char small[256];
    va_list ap2;
    // The first vsnprintf uses up ap, so a second pass over the same arguments needs this copy,
    // made beforehand. Every return path below has to end it.
    va_copy(ap2, ap);
    const int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    std::string out;
    if (n < 0) {
        va_end(ap2);
        return out;
    }
    // vsnprintf returns the length without the terminator, so up to 255 characters fit. A result
    // of exactly 256 was cut short and takes the second pass.
    if (static_cast<size_t>(n) < sizeof small) {
        out = small;
    } else {
        // One extra byte makes room for the terminator that vsnprintf writes; the resize after it
        // drops that byte from the string again.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, ap2);
        out.resize(static_cast<size_t>(n));
    }
    va_end(ap2);
    return out;
}

// Lifts the pen to p and starts a new line there. cont below draws from the current position, so
// each path has to begin with a move.
void move(FILE *pf, const ON_3dPoint &p) {
    const point_t pt = {p.x, p.y, p.z};
    plot3_pdv_3move(pf, pt);
}

void cont(FILE *pf, const ON_3dPoint &p) {
    const point_t pt = {p.x, p.y, p.z};
    plot3_pdv_3cont(pf, pt);
}

// Unit length, leaving near-unit vectors alone and turning near-zero ones into zero.
ON_3dVector unit(ON_3dVector v) {
    const double len_sq = v.LengthSquared();
    // The test uses the squared length, so a length within about 6e-8 of one passes and the vector
    // comes back bit for bit, without rounding from a needless scaling.
    if (std::fabs(len_sq - 1.0) < 1.1920928955078125e-07) return v;
    const double len = std::sqrt(len_sq);
    if (len < ON_EPSILON) return ON_3dVector(0, 0, 0);
    return v * (1.0 / len);
}

}  // namespace

void DumpSSXEvent(ON_SSX_EVENT &x, ON_TextLog &text_log) {
    // The table is indexed by the numeric event type, so its order must follow the enum. The range
    // check below turns any value outside 0 to 5 into "illegal value" instead of reading past the
    // table.
    static const char *const words[] = {"no_ssx_event",         "ssx_transverse",   "ssx_tangent",
                                        "ssx_overlap",          "ssx_transverse_point", "ssx_tangent_point"};
    const int type = static_cast<int>(x.m_type);
    text_log.Print("m_type: ");
    text_log.Print("%s", type >= 0 && type <= 5 ? words[type] : "illegal value");
    text_log.Print("\n");
    text_log.PushIndent();
    // The type decides which members are printed: curve events show two parameter curves and the
    // 3D curve, point events show two parameter pairs. For any other type only the type line
    // appears.
    switch (type) {
    case ON_SSX_EVENT::ssx_transverse:
    case ON_SSX_EVENT::ssx_tangent:
    case ON_SSX_EVENT::ssx_overlap:
        text_log.Print("SurfaceA:\n");
        dump_curve(x.m_curveA, text_log);
        text_log.Print("SurfaceB:\n");
        dump_curve(x.m_curveB, text_log);
        text_log.Print("3D curves:\n");
        dump_curve(x.m_curve3d, text_log);
        break;
    case ON_SSX_EVENT::ssx_transverse_point:
    case ON_SSX_EVENT::ssx_tangent_point:
        // Both surfaces meet in one 3D point, so the two parameter lines are followed by that
        // point once, indented below them.
        text_log.Print("SurfaceA(%g,%g) = \n", x.m_pointA.x, x.m_pointA.y);
        text_log.Print("SurfaceB(%g,%g) = \n", x.m_pointB.x, x.m_pointB.y);
        text_log.PushIndent();
        text_log.Print(x.m_point3d);
        text_log.Print("\n");
        text_log.PopIndent();
        break;
    default: break;
    }
    text_log.PopIndent();
}

// The text is collected in a local string and appended to s in one step at the end, after whatever
// s already holds. A null B-rep counts as success and adds nothing. The prefix goes in front of
// each vertex name, so drawings with different prefixes can share one picture: prefix "a" names
// the first vertex aV0.
bool ON_BrepTikz(ON_String &s, const ON_Brep *brep, const char *color, const char *prefix) {
    if (!brep) return true;
    const char *style = color ? color : "gray";
    const char *pre = prefix ? prefix : "";
    std::string out;
    // The vertices come first because TikZ needs a coordinate to be defined before a draw command
    // names it.
    for (int i = 0; i < brep->m_V.Count(); ++i) {
        const ON_3dPoint &p = brep->m_V[i].point;
        out += format("\\coordinate (%sV%d) at (%f, %f, %f);\n", pre, i, p.x, p.y, p.z);
    }
    for (int i = 0; i < brep->m_E.Count(); ++i) {
        const ON_BrepEdge &edge = brep->m_E[i];
        const ON_Curve *ec = edge.EdgeCurveOf();
        if (!ec) continue;
        std::unique_ptr<ON_Curve> curve(ec->DuplicateCurve());
        if (curve->IsLinear(ON_ZERO_TOLERANCE)) {
            // A straight edge is drawn between its named vertices, so its ends come from the
            // vertex table and not from the curve.
            out += format("\\draw[%s] (%sV%d) -- (%sV%d);\n", style, pre, edge.m_vi[0], pre, edge.m_vi[1]);
            continue;
        }
        ON_Polyline poly;
        // An approximation of fewer than two points draws nothing.
        if (ON_Curve_PolyLine_Approx(&poly, curve.get(), 5e-4) < 2 || poly.Count() < 2) continue;
        // A polyline keeps its corners and is joined by straight strokes. Other curves go through
        // "plot [smooth]", which would round those corners off.
        if (ON_PolylineCurve::Cast(ec)) {
            out += format("\\draw[%s] (%f, %f, %f)", style, poly[0].x, poly[0].y, poly[0].z);
            for (int k = 1; k < poly.Count(); ++k) out += format(" -- (%f, %f, %f)", poly[k].x, poly[k].y, poly[k].z);
            out += ";\n";
        } else {
            out += format("\\draw[%s] plot [smooth] coordinates {", style);
            for (int k = 0; k < poly.Count(); ++k) out += format("(%f, %f, %f) ", poly[k].x, poly[k].y, poly[k].z);
            out += "};\n";
        }
    }
    s += out.c_str();
    return true;
}

void ON_BoundingBox_Plot(FILE *pf, ON_BoundingBox &bb) {
    if (!pf) return;
    const ON_3dPoint lo = bb.m_min, hi = bb.m_max;
    auto corner = [&](bool x, bool y, bool z) { return ON_3dPoint(x ? hi.x : lo.x, y ? hi.y : lo.y, z ? hi.z : lo.z); };
    // Four closed loops, one for each side face: x at its maximum, y at its minimum, x at its
    // minimum, y at its maximum. The top and bottom edges belong to these sides, so all twelve
    // edges appear and only the four vertical ones are drawn twice.
    const ON_3dPoint paths[4][4] = {
        {corner(1, 0, 0), corner(1, 1, 0), corner(1, 1, 1), corner(1, 0, 1)},
        {corner(0, 0, 0), corner(1, 0, 0), corner(1, 0, 1), corner(0, 0, 1)},
        {corner(0, 1, 0), corner(0, 0, 0), corner(0, 0, 1), corner(0, 1, 1)},
        {corner(1, 1, 0), corner(0, 1, 0), corner(0, 1, 1), corner(1, 1, 1)},
    };
    for (const auto &path : paths) {
        move(pf, path[0]);
        for (int k = 1; k < 4; ++k) cont(pf, path[k]);
        cont(pf, path[0]);
    }
}

void ON_Plane_Plot(FILE *pf, ON_Plane &plane) {
    if (!pf) return;
    // The colour comes from the process-wide drand48 sequence, so it differs between calls and
    // each call advances that shared state.
    const int r = static_cast<int>(256 * drand48() + 1.0);
    const int g = static_cast<int>(256 * drand48() + 1.0);
    const int b = static_cast<int>(256 * drand48() + 1.0);
    plot3_pl_color(pf, r, g, b);
    const ON_3dPoint O = plane.origin;
    const ON_3dVector N = plane.zaxis;
    vect_t n = {N.x, N.y, N.z}, perp;
    // The plane's own x and y axes are not used: any vector perpendicular to the normal gives U,
    // and the cross product with the normal gives V.
    zn_vec_perp(perp, n);
    const ON_3dVector U = unit(ON_3dVector(perp[0], perp[1], perp[2]));
    const ON_3dVector V = unit(ON_CrossProduct(U, N));
    const ON_3dPoint a = O + 10.0 * U, bpt = O - 10.0 * U, c = O + 10.0 * V, d = O - 10.0 * V;
    // The first two segments are the diagonals through the origin, the other four the sides of the
    // square. The corners lie 10 units from the origin whatever the model's size, so each side is
    // about 14.14 long.
    const ON_3dPoint segs[6][2] = {{a, bpt}, {c, d}, {a, c}, {bpt, d}, {bpt, c}, {a, d}};
    for (const auto &seg : segs) {
        move(pf, seg[0]);
        cont(pf, seg[1]);
    }
    move(pf, O);
    cont(pf, O + 5.0 * N);
}

// A rational control vertex keeps its weight: the Euclidean point moves by the offset.
int brep_translate_scv(ON_Brep *brep, int surface_index, int i, int j, double dx, double dy, double dz) {
    if (!brep || surface_index < 0 || surface_index >= brep->m_S.Count()) {
        zu_log("brep_translate_scv: invalid surface index %d\n", surface_index);
        return -1;
    }
    ON_Surface *surface = brep->m_S[surface_index];
    if (!surface) return -1;
    ON_NurbsSurface *ns = ON_NurbsSurface::Cast(surface);
    if (!ns) return -2;
    const double *cv = ns->CV(i, j);
    if (!cv) return -3;
    if (ns->IsRational()) {
        // Rational vertices are stored multiplied by their weight, so the offset is multiplied
        // too. With w = 2 and dx = 3 the stored x grows by 6 and the point x/w by 3. Index 3 is
        // the weight only on a three-dimensional surface.
        const double w = cv[3];
        return ns->SetCV(i, j, ON_4dPoint(cv[0] + w * dx, cv[1] + w * dy, cv[2] + w * dz, w)) ? 0 : -3;
    }
    return ns->SetCV(i, j, ON_3dPoint(cv[0] + dx, cv[1] + dy, cv[2] + dz)) ? 0 : -3;
}

const char *ON_ObjectTypeToString(ON::object_type type) {
    // Only exact values match. Each case is a single bit except 117440512, which is the sum of the
    // three mesh filters above it; another combination, such as curve and surface (12), gives
    // "unknown". The strings are literals, so the caller must not free them.
    switch (static_cast<unsigned int>(type)) {
    case 1: return "point_object";
    case 2: return "pointset_object";
    case 4: return "curve_object";
    case 8: return "surface_object";
    case 16: return "brep_object";
    case 32: return "mesh_object";
    case 64: return "layer_object";
    case 128: return "material_object";
    case 256: return "light_object";
    case 512: return "annotation_object";
    case 1024: return "userdata_object";
    case 2048: return "instance_definition";
    case 4096: return "instance_reference";
    case 8192: return "text_dot";
    case 16384: return "grip_object";
    case 32768: return "detail_object";
    case 65536: return "hatch_object";
    case 131072: return "morph_control_object";
    case 524288: return "loop_object";
    case 2097152: return "polysrf_filter";
    case 4194304: return "edge_filter";
    case 8388608: return "polyedge_filter";
    case 16777216: return "meshvertex_filter";
    case 33554432: return "meshedge_filter";
    case 67108864: return "meshface_filter";
    case 117440512: return "meshcomponent_reference";
    case 134217728: return "cage_object";
    case 268435456: return "phantom_object";
    case 1073741824: return "extrusion_object";
    default: return "unknown";
    }
}

// The box starts inside out, so the first point compared with it replaces both corners. Until then
// min is greater than max. Either pointer may be null.
void ON_MinMaxInit(ON_3dPoint *min, ON_3dPoint *max) {
    if (min) min->Set(DBL_MAX, DBL_MAX, DBL_MAX);
    if (max) max->Set(-DBL_MAX, -DBL_MAX, -DBL_MAX);
}

ON_3dPoint ON_LinePlaneIntersect(ON_Line &line, ON_Plane &plane) {
    const ON_3dVector N = plane.zaxis, D = line.Direction();
    // The intersection is measured from the middle of the line. For a line from z = 0 to z = 4 and
    // the plane z = 3, M is at 2, n = 1 and d = 4, which gives 2 + 0.25 · 4 = 3. The result is not
    // limited to the segment.
    const ON_3dPoint M = line.from + 0.5 * D;
    const double n = (plane.origin - M) * N, d = D * N;
    // A line parallel to the plane has no single answer, and dividing by d would fail. The caller
    // sees -DBL_MAX in each coordinate when the line lies in the plane and DBL_MAX when it runs
    // beside it. D is not unit length, so the limit also depends on how long the line is.
    if (std::fabs(d) < 1e-6) {
        const double v = std::fabs(n) < 1e-6 ? -DBL_MAX : DBL_MAX;
        return ON_3dPoint(v, v, v);
    }
    return M + (n / d) * D;
}

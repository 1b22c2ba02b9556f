// The intersection kinds of the intersect subcommand: points, curves and surfaces of two B-reps,
// listed on the log, or for two surfaces drawn into the plot chains.

#include <brepkit/nurbs_surface.h>
#include <brepkit/ssx_event.h>
#include <brepkit/text_log.h>
#include <brepkit/text_string.h>
#include <brepkit/x_event.h>
#include <nurbsolid/intersect.h>
#include <nurbsolid/ssx.h>
#include <tracer/prim/brep.h>
#include <zu/log.h>
#include <zu/magic.h>

#include "brep_draw.h"
#include "brep_private.h"

namespace {

// The B-rep of an internal whose magics have been checked (a wrong one is fatal).
const ON_Brep *checked_brep(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    const auto *bi = static_cast<const rt_brep_internal *>(ip->idb_ptr);
    RT_BREP_CK_MAGIC(bi);
    return bi->brep;
}

// Both indices are tested before a table is read. A failure logs both limits without saying which
// index was wrong. An empty table rejects every index, and its limit then prints as -1.
bool in_range(int i, int count_a, int j, int count_b) {
    if (i >= 0 && i < count_a && j >= 0 && j < count_b) return true;
    zu_log("Out of range: \n");
    zu_log("\t0 <= i <= %d\n", count_a - 1);
    zu_log("\t0 <= j <= %d\n", count_b - 1);
    return false;
}

// Serves both array types used below, since it needs just Count, indexing and an event that can
// Dump itself. Events are numbered from 1 in the output.
template <class Events>
void list_events(bool found, const Events &x) {
    if (!found) {
        zu_log("No intersection.\n");
        return;
    }
    for (int k = 0; k < x.Count(); ++k) {
        // String and log are made afresh for each event; a shared string would repeat the earlier
        // dumps in every later message.
        ON_wString w;
        ON_TextLog log(w);
        x[k].Dump(log);
        const ON_String s(w);
        zu_log("Intersection event %d:\n %s", k + 1, s.Array());
    }
}

}  // namespace

void brep_intersect_point_point(const rt_db_internal *a, const rt_db_internal *b, int i, int j) {
    const ON_Brep *ba = checked_brep(a), *bb = checked_brep(b);
    if (!in_range(i, ba->m_V.Count(), j, bb->m_V.Count())) return;
    ON_ClassArray<ON_PX_EVENT> x;
    const bool found = ON_Intersect(ba->m_V[i].Point(), bb->m_V[j].Point(), x, 0.0);
    list_events(found, x);
}

void brep_intersect_point_curve(const rt_db_internal *a, const rt_db_internal *b, int i, int j) {
    const ON_Brep *ba = checked_brep(a), *bb = checked_brep(b);
    // i picks from the first object and j from the second, so the order of the objects matters in
    // the mixed kinds: here the vertex comes from a and the curve from b.
    if (!in_range(i, ba->m_V.Count(), j, bb->m_C3.Count())) return;
    ON_ClassArray<ON_PX_EVENT> x;
    const bool found = ON_Intersect(ba->m_V[i].Point(), *bb->m_C3[j], x, 0.0);
    list_events(found, x);
}

void brep_intersect_point_surface(const rt_db_internal *a, const rt_db_internal *b, int i, int j) {
    const ON_Brep *ba = checked_brep(a), *bb = checked_brep(b);
    if (!in_range(i, ba->m_V.Count(), j, bb->m_S.Count())) return;
    ON_ClassArray<ON_PX_EVENT> x;
    const bool found = ON_Intersect(ba->m_V[i].Point(), *bb->m_S[j], x, 0.0);
    list_events(found, x);
}

void brep_intersect_curve_curve(const rt_db_internal *a, const rt_db_internal *b, int i, int j) {
    const ON_Brep *ba = checked_brep(a), *bb = checked_brep(b);
    if (!in_range(i, ba->m_C3.Count(), j, bb->m_C3.Count())) return;
    ON_SimpleArray<ON_X_EVENT> x;
    const int n = ON_Intersect(ba->m_C3[i], bb->m_C3[j], x, 0.0, 0.0);
    list_events(n != 0, x);
}

void brep_intersect_curve_surface(const rt_db_internal *a, const rt_db_internal *b, int i, int j) {
    const ON_Brep *ba = checked_brep(a), *bb = checked_brep(b);
    if (!in_range(i, ba->m_C3.Count(), j, bb->m_S.Count())) return;
    ON_SimpleArray<ON_X_EVENT> x;
    const int n = ON_Intersect(ba->m_C3[i], bb->m_S[j], x, 0.0, 0.0);
    list_events(n != 0, x);
}

void brep_intersect_surface_surface(const rt_db_internal *a, const rt_db_internal *b, int i, int j,
                                    zv_vlblock *plots) {
    const ON_Brep *ba = checked_brep(a), *bb = checked_brep(b);
    if (!in_range(i, ba->m_S.Count(), j, bb->m_S.Count())) return;
    // Events carry parameters of the surfaces that were intersected, so the same NURBS forms serve
    // for the intersection and for the drawing. The original surfaces may be parametrised
    // differently, which would put the results in the wrong place.
    ON_NurbsSurface sa, sb;
    ba->m_S[i]->GetNurbForm(sa, 0.0);
    bb->m_S[j]->GetNurbForm(sb, 0.0);
    ON_ClassArray<ON_SSX_EVENT> x;
    // A negative result ends the call before anything is drawn. Finding no events is not a
    // failure: both grids still appear, the first in red and the second in blue.
    if (ON_Intersect(&sa, &sb, x, 0.0, 0.0, 0.0) < 0) {
        zu_log("Intersection failed\n");
        return;
    }
    draw_surface_grid(&sa, plots, 100, 255, 0, 0);
    draw_surface_grid(&sb, plots, 100, 0, 0, 255);
    for (int k = 0; k < x.Count(); ++k) {
        const ON_SSX_EVENT &e = x[k];
        // Colours tell the roles apart for curves and points alike: peach for results on the first
        // surface, violet for the second, green for 3D results. Other event types draw nothing.
        switch (e.m_type) {
            case ON_SSX_EVENT::ssx_transverse:
            case ON_SSX_EVENT::ssx_tangent:
            case ON_SSX_EVENT::ssx_overlap:
                // m_curveA and m_curveB lie in the parameter planes of sa and sb, so drawing them
                // takes the surface as well, while m_curve3d stands alone. Each pointer is tested
                // because an event may lack that curve.
                if (e.m_curveA) draw_curve_on_surface(e.m_curveA, &sa, plots, 255, 218, 185);
                if (e.m_curveB) draw_curve_on_surface(e.m_curveB, &sb, plots, 148, 0, 211);
                if (e.m_curve3d) draw_curve(e.m_curve3d, plots, 1000, 0, 255, 0);
                break;
            case ON_SSX_EVENT::ssx_transverse_point:
            case ON_SSX_EVENT::ssx_tangent_point:
                // For point events, x and y of m_pointA and m_pointB are the u and v to evaluate
                // on the matching surface.
                draw_point(sa.PointAt(e.m_pointA.x, e.m_pointA.y), plots, 255, 218, 185);
                draw_point(sb.PointAt(e.m_pointB.x, e.m_pointB.y), plots, 148, 0, 211);
                draw_point(e.m_point3d, plots, 0, 255, 0);
                break;
            default:
                break;
        }
    }
}

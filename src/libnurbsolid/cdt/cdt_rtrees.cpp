// Loop-edge R-trees of every face: polygon edges under padded boxes in parameter space and, for
// edges that carry an edge piece, in 3D; and the search callback that flags overlapping edges.
#include <math.h>
#include <nurbsolid/cdt_mesh.h>
#include <stdio.h>

namespace {

// Margin added on every box side, and the zero tolerance of the length comparison.
constexpr double kEps = 2.3283064365386963e-10;

// The face of the polyedge's trim in the working copy, or -1.
int polyedge_face(const ON_Brep_CDT_Context *s, const polyedge *pe) {
    if (!s->work_brep) return -1;
    const ON_BrepTrim *trim = s->work_brep->Trim(pe->trim_index);
    return trim ? trim->FaceIndexOf() : -1;
}

bool polyedge_ends(const polyedge *pe, ON_2dPoint &p, ON_2dPoint &q) {
    const LoopPolygon *poly = pe->polygon;
    if (!poly) return false;
    const int64_t n = static_cast<int64_t>(poly->points_2d.size());
    if (pe->v[0] < 0 || pe->v[0] >= n || pe->v[1] < 0 || pe->v[1] >= n) return false;
    p = poly->points_2d[pe->v[0]];
    q = poly->points_2d[pe->v[1]];
    return true;
}

// The segment's box padded by the margin on every side.
void padded_box(const ON_2dPoint &p, const ON_2dPoint &q, double min[2], double max[2]) {
    min[0] = fmin(p.x, q.x) - kEps;
    min[1] = fmin(p.y, q.y) - kEps;
    max[0] = fmax(p.x, q.x) + kEps;
    max[1] = fmax(p.y, q.y) + kEps;
}

// Widens each axis whose extent is below h by grow on both sides.
template <int kDims>
void widen_thin(double min[kDims], double max[kDims], double h, double grow) {
    for (int d = 0; d < kDims; d++) {
        if (max[d] - min[d] < h) {
            min[d] -= grow;
            max[d] += grow;
        }
    }
}

// The two 3D boxes of a piece: its padded chord box widened by widen_factor * f on thin axes,
// and the cube of half-side 0.5 * f about its start.
bool piece_boxes(const ON_Brep_CDT_Context *s, const polyedge *pe, double widen_factor,
                 double box1[2][3], double box2[2][3]) {
    const bedge_seg *seg = pe->bedge;
    if (!seg || !seg->p_start || !seg->p_end || !s->work_brep) return false;
    const ON_3dPoint A = *seg->p_start, B = *seg->p_end;

    // How far the surface bulges from the chord at the middle of the trim interval
    double c = 0.0;
    const ON_BrepTrim *trim = s->work_brep->Trim(pe->trim_index);
    const ON_Surface *surf = trim ? trim->SurfaceOf() : nullptr;
    if (surf) {
        const ON_3dPoint uv = trim->PointAt(0.5 * (pe->trim_start + pe->trim_end));
        const ON_3dPoint M = surf->PointAt(uv.x, uv.y);
        const ON_Line chord(A, B);
        c = M.DistanceTo(chord.ClosestPointTo(M));
    }
    const double f = fmax(0.5 * A.DistanceTo(B), 2.0 * c);

    for (int d = 0; d < 3; d++) {
        box1[0][d] = fmin(A[d], B[d]) - kEps;
        box1[1][d] = fmax(A[d], B[d]) + kEps;
        box2[0][d] = A[d] - 0.5 * f;
        box2[1][d] = A[d] + 0.5 * f;
    }
    widen_thin<3>(box1[0], box1[1], f, widen_factor * f);
    return true;
}

}  // namespace

void rtree_2d_add_polyedge(ON_Brep_CDT_Context *s, polyedge *pe, int final_mode) {
    ON_2dPoint p, q;
    if (!s || !pe || !polyedge_ends(pe, p, q)) return;
    const double h = 0.5 * p.DistanceTo(q);

    // The bulge: half the edge's length to the left of its middle
    if (!final_mode && pe->bedge) {
        ON_3dVector d(q.x - p.x, q.y - p.y, 0.0);
        d.Unitize();
        ON_3dVector left = ON_CrossProduct(ON_3dVector(0.0, 0.0, 1.0), d);
        left.Unitize();
        left = left * h;
        pe->bulge_point = ON_2dPoint(0.5 * (p.x + q.x) + left.x, 0.5 * (p.y + q.y) + left.y);
        pe->has_bulge = true;
    }

    double min[2], max[2];
    padded_box(p, q, min, max);
    if (!final_mode) {
        widen_thin<2>(min, max, h, 0.5 * h);
        if (pe->bedge) {
            min[0] = fmin(min[0], pe->bulge_point.x);
            min[1] = fmin(min[1], pe->bulge_point.y);
            max[0] = fmax(max[0], pe->bulge_point.x);
            max[1] = fmax(max[1], pe->bulge_point.y);
        }
    }
    pe->bbox = ON_BoundingBox(ON_3dPoint(min[0], min[1], 0.0), ON_3dPoint(max[0], max[1], 0.0));
    s->face_trees_2d[polyedge_face(s, pe)].insert(min, max, pe);
}

void rtree_2d_remove_polyedge(ON_Brep_CDT_Context *s, polyedge *pe) {
    ON_2dPoint p, q;
    if (!s || !pe || !polyedge_ends(pe, p, q)) return;
    const double h = 0.5 * p.DistanceTo(q);
    double min[2], max[2];
    padded_box(p, q, min, max);
    widen_thin<2>(min, max, h, 0.51 * h);

    PolyedgeTree2d &tree = s->face_trees_2d[polyedge_face(s, pe)];
    const size_t c0 = tree.size();
    if (!c0) return;
    tree.remove(min, max, pe);
    const size_t c1 = tree.size();
    if (c1 != c0 - 1) {
        printf("2D count before: %zu\n", c0);
        printf("2D count after: %zu\n", c1);
    }
}

void rtree_3d_add_polyedge(ON_Brep_CDT_Context *s, polyedge *pe) {
    double box1[2][3], box2[2][3];
    if (!s || !pe || !piece_boxes(s, pe, 0.5, box1, box2)) return;
    PolyedgeTree3d &tree = s->face_trees_3d[polyedge_face(s, pe)];
    tree.insert(box1[0], box1[1], pe);
    tree.insert(box2[0], box2[1], pe);
}

void rtree_3d_remove_polyedge(ON_Brep_CDT_Context *s, polyedge *pe) {
    double box1[2][3], box2[2][3];
    if (!s || !pe || !piece_boxes(s, pe, 0.51, box1, box2)) return;
    PolyedgeTree3d &tree = s->face_trees_3d[polyedge_face(s, pe)];
    tree.remove(box1[0], box1[1], pe);
    tree.remove(box2[0], box2[1], pe);
}

bool polyedge_overlap_test(polyedge *found, void *context) {
    auto *query = static_cast<polyedge *>(context);
    if (found == query || found == query->prev || found == query->next) return true;
    ON_2dPoint qp, qq, fp, fq;
    if (!polyedge_ends(query, qp, qq) || !polyedge_ends(found, fp, fq)) return true;
    const double a = qp.DistanceTo(qq);
    const double b = fp.DistanceTo(fq);
    if (a < b && fabs(a - b) >= kEps) {
        query->split_status = 1;
        return true;
    }
    query->split_status = 2;
    return false;
}

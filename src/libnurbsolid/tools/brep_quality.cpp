// Quality check of a B-rep as a closed solid.
#include <nurbsolid/brep_quality.h>

#include <brepkit/brepkit.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <set>

namespace {

// Checks whether a B-rep can serve as a closed solid and returns the number of errors, 0 for none.
// It first settles the options and fits their tolerances to the size of the model, then goes over
// vertices, edges, trims and faces in turn; a finding in one pass does not stop the next. Each
// error adds to the count and, if the caller gave a buffer, one line of text. The last pass
// compares faces that share no edge or vertex, and its finding is a warning that leaves the return
// value alone.
struct Tolerances {
    double tol, vertex, edge, trim;
};

// Keeps the tolerances above the rounding noise of large coordinates. A box diagonal of 1e6 gives
// a tol of 1e-6, which lifts the default vertex and edge tolerances from 1e-8 to 1e-6 and the trim
// tolerance from 1e-10 to 1e-8.
Tolerances derived(const ON_Brep &brep, const brep_quality_options &o) {
    ON_BoundingBox box;
    const bool valid = brep.GetBoundingBox(box) && box.IsValid();
    const double scale = valid ? 1e-12 * box.Diagonal().Length() : 1e-12;
    const double tol = std::max(o.min_tolerance, scale);
    return {tol, std::max(o.vertex_tolerance, tol), std::max(o.edge_length_tolerance, tol),
            std::max(o.trim_length_tolerance, 0.01 * tol)};
}

bool face_box(const ON_BrepFace &face, ON_BoundingBox &box) { return face.GetBoundingBox(box); }

// Edges and vertices that the trims of a face use.
void face_elements(const ON_Brep &brep, const ON_BrepFace &face, std::set<int> &edges, std::set<int> &vertices) {
    for (int li = 0; li < face.LoopCount(); ++li) {
        const ON_BrepLoop *loop = face.Loop(li);
        if (!loop) continue;
        for (int ti = 0; ti < loop->TrimCount(); ++ti) {
            const ON_BrepTrim *trim = loop->Trim(ti);
            if (!trim) continue;
            // A trim without an edge has a negative index; if it were kept, unrelated faces would
            // look adjacent.
            if (trim->m_ei >= 0) edges.insert(trim->m_ei);
            for (int v : trim->m_vi)
                if (v >= 0) vertices.insert(v);
        }
    }
    (void)brep;
}

bool oriented_rev3d(const ON_BrepTrim &trim) {
    const ON_BrepFace *face = trim.Face();
    // The inequality acts as an exclusive or: a reversed face flips the flag. Two trims that both
    // have m_bRev3d set still differ here when just one of their faces is reversed.
    return trim.m_bRev3d != (face && face->m_bRev);
}

bool inside_grown(const ON_BoundingBox &box, const ON_3dPoint &p, double tol) {
    if (!p.IsValid()) return false;
    for (int i = 0; i < 3; ++i)
        if (p[i] < box.m_min[i] - tol || p[i] > box.m_max[i] + tol) return false;
    return true;
}

bool overlap(const ON_BoundingBox &a, const ON_BoundingBox &b, double tol) {
    // Boxes at most tol apart on an axis still overlap there. The negated test makes a coordinate
    // that is not a number count as no overlap.
    for (int i = 0; i < 3; ++i)
        if (!(a.m_min[i] <= b.m_max[i] + tol && b.m_min[i] <= a.m_max[i] + tol)) return false;
    return true;
}

// Takes the middle of the surface's whole domain and ignores the trims, so the point may lie in a
// hole or outside the face.
ON_3dPoint sample_point(const ON_BrepFace &face) {
    const ON_Surface *surf = face.SurfaceOf();
    if (!surf) return ON_3dPoint::UnsetPoint;
    return surf->PointAt(surf->Domain(0).Mid(), surf->Domain(1).Mid());
}

}  // namespace

brep_quality_options *ON_Brep_Quality_Defaults(brep_quality_options *options) {
    if (!options) return nullptr;
    options->min_tolerance = ON_ZERO_TOLERANCE;
    options->vertex_tolerance = 1e-8;
    options->edge_length_tolerance = 1e-8;
    options->trim_length_tolerance = 1e-10;
    options->max_face_aspect_ratio = 100000.0;
    options->face_pair_samples = 1;
    options->check_face_pairs = true;
    return options;
}

void brep_quality_message(struct zu_vls *msgs, const char *severity, const char *format, ...) {
    if (!msgs) return;
    zu_vls_printf(msgs, "BREP quality %s: ", severity);
    va_list ap;
    va_start(ap, format);
    zu_vls_vprintf(msgs, format, ap);
    va_end(ap);
    zu_vls_strcat(msgs, "\n");
}

int ON_Brep_Quality_Check(const ON_Brep *brep, struct zu_vls *msgs, const brep_quality_options *options) {
    if (!brep) {
        brep_quality_message(msgs, "error", "null BREP pointer");
        return 1;
    }
    brep_quality_options o;
    ON_Brep_Quality_Defaults(&o);
    // The caller's struct replaces the defaults as a whole, so fields the caller left unset do not
    // fall back to them; fill it with ON_Brep_Quality_Defaults first.
    if (options) o = *options;
    const Tolerances t = derived(*brep, o);
    int errors = 0;
    auto error = [&](auto... args) {
        brep_quality_message(msgs, "error", args...);
        ++errors;
    };

    for (int i = 0; i < brep->m_V.Count(); ++i)
        for (int j = i + 1; j < brep->m_V.Count(); ++j)
            if (brep->m_V[i].point.DistanceTo(brep->m_V[j].point) <= t.vertex)
                error("vertices %d and %d are duplicates or unmerged within %.17g", i, j, t.vertex);

    for (int ei = 0; ei < brep->m_E.Count(); ++ei) {
        const ON_BrepEdge &edge = brep->m_E[ei];
        if (edge.m_vi[0] < 0 || edge.m_vi[1] < 0 || edge.m_vi[0] >= brep->m_V.Count() ||
            edge.m_vi[1] >= brep->m_V.Count())
            continue;
        // Straight distance between the end vertices, not the length of the curve: an edge that
        // starts and ends at the same vertex measures 0.
        const double len = brep->m_V[edge.m_vi[0]].point.DistanceTo(brep->m_V[edge.m_vi[1]].point);
        if (len <= t.edge) error("edge %d has zero or near-zero endpoint length %.17g", ei, len);
        const int count = edge.TrimCount();
        // In a closed solid two faces meet at an edge and run along it in opposite directions. One
        // trim means an open border, three or more a junction of several sheets.
        if (count == 2) {
            const ON_BrepTrim *a = brep->Trim(edge.m_ti[0]), *b = brep->Trim(edge.m_ti[1]);
            // A reversed face turns its trims' direction over: compare the directions as the
            // faces are oriented, so that a closed solid with reversed faces passes.
            if (a && b && oriented_rev3d(*a) == oriented_rev3d(*b))
                error("edge %d has adjacent trims with matching 3D orientation", ei);
        } else {
            error("edge %d has %d trims; solid BREP quality requires two mated trims", ei, count);
        }
    }

    for (int ti = 0; ti < brep->m_T.Count(); ++ti) {
        const ON_BrepTrim &trim = brep->m_T[ti];
        // A singular trim follows a surface side that collapses to one 3D point and has no edge,
        // so it is not measured.
        if (trim.m_type == ON_BrepTrim::singular) continue;
        const ON_Interval dom = trim.Domain();
        const ON_3dPoint p0 = trim.PointAt(dom[0]), p1 = trim.PointAt(dom[1]);
        const double len2d = std::hypot(p1.x - p0.x, p1.y - p0.y);
        if (std::fabs(dom[1] - dom[0]) <= t.trim || len2d <= t.trim)
            error("trim %d has zero or near-zero 2D length %.17g", ti, len2d);
    }

    for (int fi = 0; fi < brep->m_F.Count(); ++fi) {
        ON_BoundingBox box;
        if (!face_box(brep->m_F[fi], box)) continue;
        double ratio = 0.0;
        if (box.IsValid()) {
            const ON_3dVector diag = box.Diagonal();
            double ext[3] = {diag.x, diag.y, diag.z};
            // In ascending order the first extent above the edge tolerance is the smallest usable
            // one, so the zero thickness of a flat face is ignored. Extents 0, 0.001 and 200 give
            // 200 / 0.001 = 200000, above the default limit of 100000.
            std::sort(ext, ext + 3);
            for (double e : ext)
                if (e > t.edge) {
                    if (e > 0.0) ratio = ext[2] / e;
                    break;
                }
        }
        if (ratio > o.max_face_aspect_ratio)
            error("face %d bounding box aspect ratio %.17g exceeds %.17g", fi, ratio, o.max_face_aspect_ratio);
    }

    if (o.face_pair_samples >= 1 && o.check_face_pairs) {
        size_t pairs = 0;
        for (int i = 0; i < brep->m_F.Count(); ++i) {
            ON_BoundingBox box_i;
            if (!face_box(brep->m_F[i], box_i)) continue;
            const ON_3dPoint mi = sample_point(brep->m_F[i]);
            for (int k = i + 1; k < brep->m_F.Count(); ++k) {
                std::set<int> edges_i, verts_i, edges_k, verts_k;
                face_elements(*brep, brep->m_F[i], edges_i, verts_i);
                face_elements(*brep, brep->m_F[k], edges_k, verts_k);
                // Neighbours meet at a shared edge or vertex, so their boxes touch in a sound
                // solid too and would be reported for nothing.
                const bool adjacent =
                    std::any_of(edges_k.begin(), edges_k.end(), [&](int e) { return edges_i.count(e) > 0; }) ||
                    std::any_of(verts_k.begin(), verts_k.end(), [&](int v) { return verts_i.count(v) > 0; });
                if (adjacent) continue;
                ON_BoundingBox box_k;
                if (!face_box(brep->m_F[k], box_k) || !box_i.IsValid() || !box_k.IsValid()) continue;
                if (!overlap(box_i, box_k, t.tol)) continue;
                const ON_3dPoint mk = sample_point(brep->m_F[k]);
                // A sample inside the other face's box is a hint, not proof, because a box also
                // covers empty space around a curved or slanted face.
                if (inside_grown(box_i, mk, t.tol) || inside_grown(box_k, mi, t.tol)) ++pairs;
            }
        }
        if (pairs > 0)
            brep_quality_message(msgs, "warning",
                                 "%zu non-adjacent face pairs have overlapping bounding boxes and sampled interior "
                                 "overlap; possible self-intersection risk",
                                 pairs);
    }
    return errors;
}

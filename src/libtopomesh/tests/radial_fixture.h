#pragma once
// Faces hinged on one line, for the radial list, join and orientation tests.

#include <topomesh/nmg.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <zn/vmath.h>

#include <cmath>
#include <vector>

#include "nmg_fixtures.h"
#include "plot_fixture.h"

namespace radialtest {

// Triangles hinged on the line from A (0,0,0) to B (1,0,0): a fin at `deg` degrees has its tip at
// (0.5, cos, sin) and its own edge A-B until it is joined. Each fin's faceuse is OT_SAME with the
// plane of its loop A B tip (or B A tip when reversed).
struct Fins : nmgfix::ModelHolder {
    std::vector<struct vertex *> v;  // A, B, then the tips
    std::vector<struct faceuse *> fu;
    plottest::FreeList vl;

    Fins() { v.assign(2, nullptr); }

    // Adds a fin to shell `in` (this model's shell by default); returns its faceuse.
    struct faceuse *add(double deg, bool reversed = false, struct shell *in = nullptr) {
        const int tip = (int)v.size();
        v.push_back(nullptr);
        struct faceuse *f = reversed ? nmgfix::face_over(in ? in : s, v, {1, 0, tip})
                                     : nmgfix::face_over(in ? in : s, v, {0, 1, tip});
        if (!v[0]->vg_p) nmg_vertex_g(v[0], 0, 0, 0);
        if (!v[1]->vg_p) nmg_vertex_g(v[1], 1, 0, 0);
        const double r = deg * M_PI / 180.0;
        nmg_vertex_g(v[tip], 0.5, std::cos(r), std::sin(r));
        nmg_calc_face_g(f, vl.get());
        fu.push_back(f);
        return f;
    }

    // The use of the hinge A-B in faceuse f.
    struct edgeuse *hinge(struct faceuse *f) const {
        struct loopuse *lu = (struct loopuse *)f->lu_hd.forw;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            const struct vertex *a = eu->vu_p->v_p, *b = eu->eumate_p->vu_p->v_p;
            if ((a == v[0] && b == v[1]) || (a == v[1] && b == v[0])) return eu;
        }
        return nullptr;
    }
};

// The faces met walking the ring of eu's edge (each use, then the mate of its radial neighbour).
inline std::vector<struct face *> ring_faces(struct edgeuse *eu) {
    std::vector<struct face *> out;
    struct edgeuse *teu = eu;
    do {
        struct faceuse *f = nmg_find_fu_of_eu(teu);
        out.push_back(f ? f->f_p : nullptr);
        teu = teu->radial_p->eumate_p;
    } while (teu != eu && out.size() < 64);
    return out;
}

// Number of times the face angle falls walking once round the ring of eu's edge (measured about
// eu's direction): 1 when the faces follow each other in increasing angle.
inline int ring_angle_drops(struct edgeuse *eu, const struct zn_tol *tol) {
    vect_t x, y, z;
    nmg_eu_2vecs_perp(x, y, z, eu, tol);
    std::vector<double> ang;
    struct edgeuse *teu = eu;
    do {
        ang.push_back(nmg_measure_fu_angle(teu, x, y));
        teu = teu->radial_p->eumate_p;
    } while (teu != eu && ang.size() < 64);
    int drops = 0;
    for (size_t i = 0; i < ang.size(); i++) {
        if (ang[(i + 1) % ang.size()] < ang[i] - 1e-9) drops++;
    }
    return drops;
}

}  // namespace radialtest

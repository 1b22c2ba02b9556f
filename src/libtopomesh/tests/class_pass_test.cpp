// Classification inside a classification pass, where the faces of the shell are indexed, against
// the same classification with every face walked: the answers and the log must not differ, also
// for points on faces, edges and vertices and for rays that pass through edges and vertices.
#include <gtest/gtest.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_manif.h>
#include <topomesh/nmg_rt.h>
#include <topomesh/nmg_shell.h>
#include <zn/vmath.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../class/face_index_private.h"
#include "nmg_fixture.h"
#include "nmg_fixtures.h"

namespace {

using nmgclass::ClassifyPass;
using nmgtest::LogCapture;

const zn_tol kTol = nmgfix::std_tol();

using Pts = std::vector<std::array<double, 3>>;

// The points that stress a classifier on shell s: its vertices, edge midpoints and face
// centroids; centroids moved off their faces by fractions of the tolerance; points from which the
// first ray directions pass through a vertex or an edge midpoint; random points around the shell.
Pts probe_points(const struct shell *s) {
    Pts pts;
    auto push = [&](const double *p) { pts.push_back({p[0], p[1], p[2]}); };
    const double rays[2][3] = {{3, 2, 1}, {1, 0, 0}};
    auto push_ray_starts = [&](const double *p) {
        for (const auto &d : rays) {
            const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            const double q[3] = {p[0] - 0.7 * d[0] / l, p[1] - 0.7 * d[1] / l,
                                 p[2] - 0.7 * d[2] / l};
            push(q);
        }
    };
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        if (fu->orientation != OT_SAME) continue;
        // The outward normal of the face.
        const double sign = fu->f_p->flip ? -1.0 : 1.0;
        const double *n = fu->f_p->g.plane_p->N;
        const double pl[3] = {sign * n[0], sign * n[1], sign * n[2]};
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
            double c[3] = {0, 0, 0};
            int n = 0;
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                const double *a = eu->vu_p->v_p->vg_p->coord;
                const double *b = eu->eumate_p->vu_p->v_p->vg_p->coord;
                const double mid[3] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
                push(a);
                push(mid);
                push_ray_starts(a);
                push_ray_starts(mid);
                for (int k = 0; k < 3; k++) c[k] += a[k];
                n++;
            }
            for (double &x : c) x /= n;
            push(c);
            for (double f : {-1.5, -0.6, -0.4, 0.4, 0.6, 1.5}) {
                const double q[3] = {c[0] + f * kTol.dist * pl[0], c[1] + f * kTol.dist * pl[1],
                                     c[2] + f * kTol.dist * pl[2]};
                push(q);
            }
        }
    }
    std::mt19937 rng(7);
    const double *lo = s->sa_p->min_pt, *hi = s->sa_p->max_pt;
    for (int i = 0; i < 300; i++) {
        double q[3];
        for (int k = 0; k < 3; k++) {
            std::uniform_real_distribution<double> u(lo[k] - 0.2, hi[k] + 0.2);
            q[k] = u(rng);
        }
        push(q);
    }
    return pts;
}

struct Answers {
    std::vector<int> cls;
    std::string log;
};

// Every probe point against s by nmg_class_pnt_s (full test and in/out only), then a ray from
// every tenth point in a few odd directions by nmg_class_ray_vs_shell; within a pass or not.
Answers classify_all(const struct shell *s, const Pts &pts, bool in_pass) {
    Answers a;
    LogCapture log;
    std::optional<ClassifyPass> pass;
    if (in_pass) pass.emplace();
    for (const auto &p : pts)
        for (int in_out_only : {0, 1})
            a.cls.push_back(nmg_class_pnt_s(p.data(), s, in_out_only, nullptr, &kTol));
    const double dirs[3][3] = {{0.3, -1.7, 0.2}, {0, 0, -2.5}, {-1, 1, 1e-41}};
    for (size_t i = 0; i < pts.size(); i += 10) {
        for (const auto &d : dirs) {
            struct xray ray = {};
            VMOVE(ray.r_pt, pts[i].data());
            VMOVE(ray.r_dir, d);
            a.cls.push_back(nmg_class_ray_vs_shell(&ray, s, 0, nullptr, &kTol));
        }
    }
    a.log = log.text();
    return a;
}

TEST(ClassifyPass, GivesTheAnswersOfTheFullWalk) {
    struct Case {
        const char *name;
        int subdivisions;  // icosphere; -1 for the unit box
        bool inverted;
    } cases[] = {
        {"box", -1, false},
        {"box turned inside out", -1, true},
        {"icosphere of 80 faces", 1, false},
        {"icosphere of 320 faces", 2, false},
        {"icosphere of 80 faces turned inside out", 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<nmgfix::ListBox> box;
        std::optional<nmgfix::Icosphere> ico;
        nmgfix::FaceSet *fs = nullptr;
        if (c.subdivisions < 0)
            fs = &box.emplace();
        else
            fs = &ico.emplace(c.subdivisions);
        nmg_region_a(fs->r, &kTol);
        if (c.inverted) nmg_invert_shell(fs->s);
        // The spheres classify with the model's manifold table in place, as a Boolean does; the
        // boxes have each ray compute its own.
        if (c.subdivisions >= 0) fs->m->manifolds = nmg_manifolds(fs->m);
        const Pts pts = probe_points(fs->s);

        const Answers walked = classify_all(fs->s, pts, false);
        const Answers indexed = classify_all(fs->s, pts, true);
        ASSERT_EQ(walked.cls.size(), indexed.cls.size());
        int differ = 0;
        for (size_t i = 0; i < walked.cls.size(); i++) differ += walked.cls[i] != indexed.cls[i];
        EXPECT_EQ(0, differ);
        EXPECT_EQ(walked.log, indexed.log);

        if (fs->m->manifolds) {
            zu_free(fs->m->manifolds, "manifolds");
            fs->m->manifolds = nullptr;
        }

        // The probes reach every answer, so agreement says something.
        if (c.inverted) continue;
        for (int want : {NMG_CLASS_AinB, NMG_CLASS_AonBanti, NMG_CLASS_AoutB})
            EXPECT_NE(std::count(walked.cls.begin(), walked.cls.end(), want), 0)
                << nmg_class_name(want);
    }
}

TEST(ClassifyPass, EndsWithItsScopeAndNests) {
    nmgfix::Icosphere ico(1);
    nmg_region_a(ico.r, &kTol);
    std::vector<const struct faceuse *> near;
    const point_t centre = {0, 0, 0};
    EXPECT_FALSE(nmgclass::faces_near_point(ico.s, centre, &kTol, near));
    {
        ClassifyPass outer;
        const point_t on_vertex = {ico.v[0]->vg_p->coord[0], ico.v[0]->vg_p->coord[1],
                                   ico.v[0]->vg_p->coord[2]};
        ASSERT_TRUE(nmgclass::faces_near_point(ico.s, on_vertex, &kTol, near));
        // Among them the five faces round that icosahedron corner.
        int round = 0;
        for (const struct faceuse *fu : near) {
            EXPECT_EQ(OT_SAME, fu->orientation);
            const struct loopuse *lu = (const struct loopuse *)fu->lu_hd.forw;
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) round += eu->vu_p->v_p == ico.v[0];
        }
        EXPECT_EQ(5, round);
        {
            ClassifyPass inner;
            EXPECT_TRUE(nmgclass::faces_near_point(ico.s, centre, &kTol, near));
            EXPECT_TRUE(near.empty());
        }
        EXPECT_TRUE(nmgclass::faces_near_point(ico.s, centre, &kTol, near));
        // A debug bit that logs every face asks for the full walk.
        LogCapture log(NMG_DEBUG_PT_FU);
        EXPECT_FALSE(nmgclass::faces_near_point(ico.s, centre, &kTol, near));
    }
    EXPECT_FALSE(nmgclass::faces_near_point(ico.s, centre, &kTol, near));
}

}  // namespace

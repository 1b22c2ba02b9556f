// One ray per pixel of a 512 x 512 orthographic view through 1000 random cylinders, frustums and
// spheres, each in a region of its own, on one thread and on every thread, beside POV-Ray 3.7
// rendering the same scene at the same size and thread count with +Q0 (the povray program, run
// as a child process and timed from start to exit). Scenes of elliptical cylinders and cones and
// of quartic cones (ends of different eccentricity), which POV-Ray has no primitive for, are
// timed on our side alone. A scene of 1000 random tori is timed the same way beside POV-Ray's
// torus; scenes of elliptical tori and of hearts (no POV-Ray primitive) on our side alone. A
// further compared scene holds 1000 right parabolic and hyperbolic cylinders, elliptical
// paraboloids and hyperboloids, which POV-Ray renders as quadric surfaces cut by planes. Two
// more compared scenes hold 1000 extruded irregular 16-gons (POV-Ray's prism) and 1000 tubes
// revolved from 16-point wavy profiles (POV-Ray's lathe). The last compared scene holds 100
// solid pipes of 10 points with a bend at every inner point, which POV-Ray renders as cylinders
// and torus sections cut by two planes. Scenes of 1000 volume-mode clines (POV-Ray's cylinder),
// 1000 plate-mode clines (the difference of two cylinders) and 100 point clouds of 100 spheres
// each are compared the same way.

#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <tracer/application.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/overlap.h>
#include <tracer/prim/ehy.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/epa.h>
#include <tracer/prim/eto.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/hrt.h>
#include <tracer/prim/cline.h>
#include <tracer/prim/pipe.h>
#include <tracer/prim/pnts.h>
#include <tracer/prim/revolve.h>
#include <tracer/prim/sketch.h>
#include <tracer/prim/rhc.h>
#include <tracer/prim/rpc.h>
#include <tracer/prim/tgc.h>
#include <tracer/prim/tor.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "db_build.h"
#include "ratio_reporter.h"

namespace {

constexpr int kSolids = 1000;
constexpr int kSide = 512;          // pixels across and up
constexpr double kWorld = 100.0;    // the solids lie in [0, kWorld]^3
constexpr size_t kRowsPerTake = 4;  // rows a worker takes at a time

// The kinds of scene.
enum Scene {
    kMixed = 0,
    kElliptical = 1,
    kQuartic = 2,
    kTori = 3,
    kEllTori = 4,
    kHearts = 5,
    kConics = 6,
    kPrisms = 7,
    kLathes = 8,
    kPipes = 9,
    kClines = 10,
    kPlateClines = 11,
    kClouds = 12
};
constexpr int kScenes = 13;

// The cloud scene: clouds of spheres of one radius.
constexpr int kCloudCount = 100;
constexpr int kCloudPoints = 100;

// The pipe scene: pipes of points, each a random walk of legs with bends.
constexpr int kPipeCount = 100;
constexpr int kPipePoints = 10;

// One solid of a compared scene, kept to write the same scene for POV-Ray.
struct Shape {
    int kind;  // mixed: 0 cylinder, 1 frustum, 2 sphere; conics: an ID_ value (a torus: its
               // centre, axis and radii)
    point_t base, top;
    double r1, r2;
    vect_t axis;
    double depth, c;  // conics: |B| (or unused) and the asymptote distance
    vect_t x, y;      // conics: the local frame's first two axes (the third is along top - base)
    std::vector<std::array<double, 2>> profile;  // prisms and lathes: the sketch's points
    std::vector<std::array<double, 3>> path;     // pipes: the points (one outer diameter r1 * 2,
                                                 // bend radius r2); clouds: the sphere centres
                                                 // (radius r1); clines: r2 is the thickness
};

// Two unit vectors perpendicular to each other and to `axis`.
void frame(const vect_t axis, vect_t a, vect_t b) {
    vect_t tmp = {1, 0, 0};
    if (fabs(axis[0]) > 0.9) VSET(tmp, 0, 1, 0);
    VCROSS(a, axis, tmp);
    VUNITIZE(a);
    VCROSS(b, axis, a);
    VUNITIZE(b);
}

// A torus, elliptical torus or heart of scene `scene` at s->base about `axis`, sized by u[6..9].
void put_toroidal(struct rt_wdb *wdbp, const std::string &name, Scene scene, Shape *s,
                  const vect_t axis, const double u[10]) {
    vect_t fa, fb;
    frame(axis, fa, fb);
    if (scene == kTori) {
        auto *t = static_cast<rt_tor_internal *>(zu_calloc(1, sizeof(rt_tor_internal), "tor"));
        t->magic = RT_TOR_INTERNAL_MAGIC;
        VMOVE(t->v, s->base);
        VMOVE(t->h, axis);
        s->r1 = t->r_a = 1.5 + 2.5 * u[6];
        s->r2 = t->r_h = t->r_a * (0.15 + 0.5 * u[7]);
        wdb_export(wdbp, name.c_str(), t, ID_TOR, 1.0);
    } else if (scene == kEllTori) {
        auto *e = static_cast<rt_eto_internal *>(zu_calloc(1, sizeof(rt_eto_internal), "eto"));
        e->magic = RT_ETO_INTERNAL_MAGIC;
        VMOVE(e->V, s->base);
        VMOVE(e->N, axis);
        e->r = 2 + 2 * u[6];
        const double rc = 0.6 + 0.6 * u[7], tilt = M_PI * (u[8] - 0.5);
        VCOMB2(e->C, rc * cos(tilt), fa, rc * sin(tilt), axis);
        e->r_d = rc * (0.3 + 0.6 * u[9]);
        wdb_export(wdbp, name.c_str(), e, ID_ETO, 1.0);
    } else {
        auto *h = static_cast<rt_hrt_internal *>(zu_calloc(1, sizeof(rt_hrt_internal), "hrt"));
        h->magic = RT_HRT_INTERNAL_MAGIC;
        VMOVE(h->V, s->base);
        VSCALE(h->X, fa, 1 + 2 * u[6]);
        VSCALE(h->Y, fb, 1 + 2 * u[7]);
        VSCALE(h->Z, axis, 1 + 2 * u[8]);
        h->d = 1;
        wdb_export(wdbp, name.c_str(), h, ID_HRT, 1.0);
    }
}

// The kinds of the conic scene, in turn.
const int kConicKinds[4] = {ID_RPC, ID_RHC, ID_EPA, ID_EHY};

// A random solid of the conic scene: base, axis and sizes from the ten numbers in [0, 1).
Shape conic_shape(int i, const double *u) {
    Shape s{};
    s.kind = kConicKinds[i % 4];
    VSET(s.base, kWorld * u[0], kWorld * u[1], kWorld * u[2]);
    vect_t axis = {u[3] - 0.5, u[4] - 0.5, u[5] - 0.5};
    VUNITIZE(axis);
    VJOIN1(s.top, s.base, 2 + 6 * u[6], axis);
    frame(axis, s.x, s.y);
    s.r1 = 0.5 + 2 * u[7];
    s.r2 = s.r1 * (0.4 + 0.6 * u[8]);  // the second radius of the plate quadrics
    s.depth = 1 + 3 * u[8];
    s.c = 0.5 + 1.5 * u[9];
    return s;
}

// Writes the solid of the conic scene. Cylinders: the chord across s.x, the apex along s.y;
// plate quadrics: the plate at the base, A along s.x, the apex at the top.
void export_conic(struct rt_wdb *wdbp, const std::string &name, const Shape &s) {
    vect_t h;
    VSUB2(h, s.top, s.base);
    if (s.kind == ID_RPC || s.kind == ID_RHC) {
        // B x H runs along the chord: B along s.y and H along s.x x s.y make it s.x.
        auto *r = static_cast<rt_rhc_internal *>(zu_calloc(1, sizeof(rt_rhc_internal), "rhc"));
        r->magic = s.kind == ID_RPC ? RT_RPC_INTERNAL_MAGIC : RT_RHC_INTERNAL_MAGIC;
        VMOVE(r->V, s.base);
        VMOVE(r->H, h);
        VSCALE(r->B, s.y, s.depth);
        r->r = s.r1;
        r->c = s.c;
        if (s.kind == ID_RPC) {
            auto *p = static_cast<rt_rpc_internal *>(zu_calloc(1, sizeof(rt_rpc_internal), "rpc"));
            p->magic = RT_RPC_INTERNAL_MAGIC;
            VMOVE(p->V, r->V);
            VMOVE(p->H, r->H);
            VMOVE(p->B, r->B);
            p->r = r->r;
            zu_free(r, "rhc");
            wdb_export(wdbp, name.c_str(), p, ID_RPC, 1.0);
        } else {
            wdb_export(wdbp, name.c_str(), r, ID_RHC, 1.0);
        }
        return;
    }
    if (s.kind == ID_EPA) {
        auto *e = static_cast<rt_epa_internal *>(zu_calloc(1, sizeof(rt_epa_internal), "epa"));
        e->magic = RT_EPA_INTERNAL_MAGIC;
        VMOVE(e->V, s.base);
        VMOVE(e->H, h);
        VMOVE(e->A, s.x);
        e->r_1 = s.r1;
        e->r_2 = s.r2;
        wdb_export(wdbp, name.c_str(), e, ID_EPA, 1.0);
        return;
    }
    auto *e = static_cast<rt_ehy_internal *>(zu_calloc(1, sizeof(rt_ehy_internal), "ehy"));
    e->magic = RT_EHY_INTERNAL_MAGIC;
    VMOVE(e->V, s.base);
    VMOVE(e->H, h);
    VMOVE(e->A, s.x);
    e->r_1 = s.r1;
    e->r_2 = s.r2;
    e->c = s.c;
    wdb_export(wdbp, name.c_str(), e, ID_EHY, 1.0);
}

// Points of the prism and lathe scenes per sketch.
constexpr int kProfilePoints = 16;

// A closed sketch of straight segments through the profile's points.
void export_profile_sketch(struct rt_wdb *wdbp, const std::string &name, const Shape &s) {
    auto *sk = static_cast<rt_sketch_internal *>(zu_calloc(1, sizeof(rt_sketch_internal), "sk"));
    sk->magic = RT_SKETCH_INTERNAL_MAGIC;
    VSET(sk->u_vec, 1, 0, 0);
    VSET(sk->v_vec, 0, 1, 0);
    const size_t n = s.profile.size();
    sk->vert_count = n;
    sk->verts = static_cast<point2d_t *>(zu_calloc(n, sizeof(point2d_t), "verts"));
    sk->curve.count = n;
    sk->curve.reverse = static_cast<int *>(zu_calloc(n, sizeof(int), "reverse"));
    sk->curve.segment = static_cast<void **>(zu_calloc(n, sizeof(void *), "segments"));
    for (size_t k = 0; k < n; k++) {
        V2SET(sk->verts[k], s.profile[k][0], s.profile[k][1]);
        auto *l = static_cast<line_seg *>(zu_calloc(1, sizeof(line_seg), "line"));
        l->magic = CURVE_LSEG_MAGIC;
        l->start = (int)k;
        l->end = (int)((k + 1) % n);
        sk->curve.segment[k] = l;
    }
    wdb_export(wdbp, name.c_str(), sk, ID_SKETCH, 1.0);
}

// An extruded 16-gon or a revolved wavy tube at s->base along `axis`, sized by u[6..7].
void put_swept(struct rt_wdb *wdbp, const std::string &name, Scene scene, Shape *s,
               const vect_t axis, const double u[10], std::mt19937_64 &gen) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    vect_t fa, fb;
    frame(axis, fa, fb);
    VMOVE(s->x, fa);
    VMOVE(s->y, fb);
    s->depth = 2 + 6 * u[6];
    const double R = 0.5 + 2 * u[7];
    if (scene == kPrisms) {
        for (int k = 0; k < kProfilePoints; k++) {
            const double a = 2 * M_PI * k / kProfilePoints, r = R * (0.7 + 0.3 * unit(gen));
            s->profile.push_back({r * cos(a), r * sin(a)});
        }
    } else {
        const int half = kProfilePoints / 2;
        std::vector<double> outer(half);
        for (double &r : outer) r = R * (0.8 + 0.4 * unit(gen));
        for (int j = 0; j < half; j++) s->profile.push_back({outer[j], s->depth * j / (half - 1)});
        for (int j = half - 1; j >= 0; j--)
            s->profile.push_back({0.5 * outer[j], s->depth * j / (half - 1)});
    }
    const std::string sketch = name + ".k";
    export_profile_sketch(wdbp, sketch, *s);
    if (scene == kPrisms) {
        auto *e = static_cast<rt_extrude_internal *>(
            zu_calloc(1, sizeof(rt_extrude_internal), "extrude"));
        e->magic = RT_EXTRUDE_INTERNAL_MAGIC;
        VMOVE(e->V, s->base);
        VSCALE(e->H, axis, s->depth);
        VMOVE(e->u_vec, fa);
        VMOVE(e->v_vec, fb);
        e->sketch_name = zu_strdup(sketch.c_str());
        wdb_export(wdbp, name.c_str(), e, ID_EXTRUDE, 1.0);
        return;
    }
    auto *r = static_cast<rt_revolve_internal *>(zu_calloc(1, sizeof(rt_revolve_internal), "rev"));
    r->magic = RT_REVOLVE_INTERNAL_MAGIC;
    VMOVE(r->V, s->base);
    VMOVE(r->axis, axis);
    VMOVE(r->R, fa);
    r->ang = 2 * M_PI;
    zu_vls_init(&r->sk_name);
    zu_vls_strcpy(&r->sk_name, sketch.c_str());
    wdb_export(wdbp, name.c_str(), r, ID_REVOLVE, 1.0);
}

// A pipe of kPipePoints points: legs of 9 to 14 turning by 20 to 110 degrees, an outer
// diameter of 1 to 2.4 and a bend radius of 1.2 times the tube's radius.
Shape pipe_shape(std::mt19937_64 &gen) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Shape s{};
    s.r1 = 0.5 + 0.7 * unit(gen);
    s.r2 = 1.2 * s.r1;
    point_t p;
    VSET(p, 10 + 80 * unit(gen), 10 + 80 * unit(gen), 10 + 80 * unit(gen));
    vect_t d = {unit(gen) - 0.5, unit(gen) - 0.5, unit(gen) - 0.5};
    VUNITIZE(d);
    for (int k = 0; k < kPipePoints; k++) {
        s.path.push_back({p[0], p[1], p[2]});
        VJOIN1(p, p, 9 + 5 * unit(gen), d);
        vect_t a, b;
        frame(d, a, b);
        const double turn = (20 + 90 * unit(gen)) * M_PI / 180, spin = 2 * M_PI * unit(gen);
        vect_t side;
        VCOMB2(side, cos(spin), a, sin(spin), b);
        VCOMB2(d, cos(turn), d, sin(turn), side);
        VUNITIZE(d);
    }
    return s;
}

void export_pipe(struct rt_wdb *wdbp, const std::string &name, const Shape &s) {
    auto *pip = static_cast<rt_pipe_internal *>(zu_calloc(1, sizeof(rt_pipe_internal), "pipe"));
    pip->magic = RT_PIPE_INTERNAL_MAGIC;
    ZU_LIST_INIT(&pip->points);
    for (const auto &q : s.path) {
        auto *pp = static_cast<wdb_pipe_pnt *>(zu_calloc(1, sizeof(wdb_pipe_pnt), "pipe pnt"));
        pp->l.magic = WDB_PIPESEG_MAGIC;
        VSET(pp->coord, q[0], q[1], q[2]);
        pp->od = 2 * s.r1;
        pp->bend_radius = s.r2;
        zu_list_insert(&pip->points, &pp->l);
    }
    wdb_export(wdbp, name.c_str(), pip, ID_PIPE, 1.0);
}

// A cline (volume or plate mode) or a point cloud of the special scenes, written to the
// database; its shape for POV-Ray.
Shape special_shape(struct rt_wdb *wdbp, const std::string &name, Scene scene, const double *u,
                    std::mt19937_64 &gen) {
    Shape s{};
    VSET(s.base, kWorld * u[0], kWorld * u[1], kWorld * u[2]);
    if (scene == kClouds) {
        std::uniform_real_distribution<double> spread(-8.0, 8.0);
        s.r1 = 0.3 + 0.4 * u[3];
        auto *p = static_cast<rt_pnts_internal *>(zu_calloc(1, sizeof(rt_pnts_internal), "pnts"));
        p->magic = RT_PNTS_INTERNAL_MAGIC;
        p->scale = s.r1;
        p->type = RT_PNT_TYPE_PNT;
        p->count = kCloudPoints;
        auto *head = static_cast<struct pnt *>(zu_calloc(1, sizeof(struct pnt), "pnt head"));
        ZU_LIST_INIT(&head->l);
        p->point = head;
        for (int k = 0; k < kCloudPoints; k++) {
            auto *q = static_cast<struct pnt *>(zu_calloc(1, sizeof(struct pnt), "pnt"));
            VSET(q->v, s.base[0] + spread(gen), s.base[1] + spread(gen), s.base[2] + spread(gen));
            s.path.push_back({q->v[0], q->v[1], q->v[2]});
            zu_list_insert(&head->l, &q->l);
        }
        wdb_export(wdbp, name.c_str(), p, ID_PNTS, 1.0);
        return s;
    }
    vect_t axis = {u[3] - 0.5, u[4] - 0.5, u[5] - 0.5};
    VUNITIZE(axis);
    VJOIN1(s.top, s.base, 2 + 6 * u[6], axis);
    s.r1 = 0.5 + 2 * u[7];
    s.r2 = scene == kPlateClines ? s.r1 * (0.1 + 0.3 * u[8]) : 0.0;
    auto *c = static_cast<rt_cline_internal *>(zu_calloc(1, sizeof(rt_cline_internal), "cline"));
    c->magic = RT_CLINE_INTERNAL_MAGIC;
    VMOVE(c->V, s.base);
    VSUB2(c->H, s.top, s.base);
    c->r = s.r1;
    c->t = s.r2;
    wdb_export(wdbp, name.c_str(), c, ID_CLINE, 1.0);
    return s;
}

struct Model {
    struct db_i *dbip = nullptr;
    struct rt_i *rtip = nullptr;
    std::vector<struct resource> resources;
    std::vector<Shape> shapes;
};

Model build(Scene scene) {
    Model m;
    std::mt19937_64 gen(4242 + (unsigned)scene);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    m.dbip = db_create_inmem();
    struct rt_wdb *wdbp = wdb_dbopen(m.dbip, RT_WDB_TYPE_DB_INMEM);
    std::vector<std::string> regions;
    for (int i = 0; i < (scene == kPipes ? kPipeCount : kSolids); i++) {
        double u[10];
        for (double &x : u) x = unit(gen);
        Shape s{};
        if (scene == kPipes) {
            s = pipe_shape(gen);
            export_pipe(wdbp, "s" + std::to_string(i) + ".s", s);
            m.shapes.push_back(s);
            regions.push_back("s" + std::to_string(i) + ".r");
            bench_db::put_comb(m.dbip, regions.back(), {"s" + std::to_string(i) + ".s"}, true,
                               1000 + i);
            continue;
        }
        if (scene == kClines || scene == kPlateClines || scene == kClouds) {
            const std::string name = "s" + std::to_string(i) + ".s";
            s = special_shape(wdbp, name, scene, u, gen);
            m.shapes.push_back(s);
            regions.push_back("s" + std::to_string(i) + ".r");
            bench_db::put_comb(m.dbip, regions.back(), {name}, true, 1000 + i);
            if (scene == kClouds && i + 1 == kCloudCount) break;
            continue;
        }
        if (scene == kConics) {
            s = conic_shape(i, u);
            export_conic(wdbp, "s" + std::to_string(i) + ".s", s);
            m.shapes.push_back(s);
            regions.push_back("s" + std::to_string(i) + ".r");
            bench_db::put_comb(m.dbip, regions.back(), {"s" + std::to_string(i) + ".s"}, true,
                               1000 + i);
            continue;
        }
        s.kind = scene == kMixed ? i % 3 : i % 2;
        VSET(s.base, kWorld * u[0], kWorld * u[1], kWorld * u[2]);
        vect_t axis = {u[3] - 0.5, u[4] - 0.5, u[5] - 0.5};
        VUNITIZE(axis);
        const double len = 2 + 6 * u[6];
        VJOIN1(s.top, s.base, len, axis);
        s.r1 = 0.5 + 2 * u[7];
        s.r2 = s.kind == 1 ? s.r1 * (0.2 + 0.6 * u[8]) : s.r1;
        const std::string name = "s" + std::to_string(i) + ".s";
        VMOVE(s.axis, axis);
        if (scene == kTori || scene == kEllTori || scene == kHearts) {
            put_toroidal(wdbp, name, scene, &s, axis, u);
        } else if (scene == kPrisms || scene == kLathes) {
            put_swept(wdbp, name, scene, &s, axis, u, gen);
        } else if (scene == kMixed && s.kind == 2) {
            auto *e = static_cast<rt_ell_internal *>(zu_calloc(1, sizeof(rt_ell_internal), "ell"));
            e->magic = RT_ELL_INTERNAL_MAGIC;
            VMOVE(e->V, s.base);
            VSET(e->A, s.r1, 0, 0);
            VSET(e->B, 0, s.r1, 0);
            VSET(e->C, 0, 0, s.r1);
            wdb_export(wdbp, name.c_str(), e, ID_ELL, 1.0);
        } else {
            auto *t = static_cast<rt_tgc_internal *>(zu_calloc(1, sizeof(rt_tgc_internal), "tgc"));
            t->magic = RT_TGC_INTERNAL_MAGIC;
            vect_t fa, fb;
            frame(axis, fa, fb);
            VMOVE(t->V, s.base);
            VSUB2(t->H, s.top, s.base);
            // Mixed: circular ends; elliptical: the second axis half the first at both ends
            // (cylinders and cones of one eccentricity); quartic: the ends' eccentricities differ.
            const double b_base = scene == kMixed ? s.r1 : 0.5 * s.r1;
            double b_top = scene == kMixed ? s.r2 : 0.5 * s.r2;
            if (scene == kQuartic) b_top = s.r2 * (1.2 + u[9]);
            VSCALE(t->A, fa, s.r1);
            VSCALE(t->B, fb, b_base);
            VSCALE(t->C, fa, s.r2);
            VSCALE(t->D, fb, b_top);
            if (scene == kQuartic && s.kind == 0) VSCALE(t->C, fa, s.r1 * (0.3 + 0.4 * u[8]));
            wdb_export(wdbp, name.c_str(), t, ID_TGC, 1.0);
        }
        m.shapes.push_back(s);
        regions.push_back("s" + std::to_string(i) + ".r");
        bench_db::put_comb(m.dbip, regions.back(), {name}, true, 1000 + i);
    }
    bench_db::put_comb(m.dbip, "all", regions, false, 0);

    m.rtip = rt_new_rti(m.dbip);
    const char *argv[] = {"all"};
    rt_gettrees(m.rtip, 1, argv, 1);
    rt_prep_parallel(m.rtip, 1);
    m.resources.resize((size_t)zu_avail_cpus() + 1);
    for (size_t i = 0; i < m.resources.size(); i++) {
        memset(&m.resources[i], 0, sizeof(struct resource));
        rt_init_resource(&m.resources[i], (int)i, m.rtip);
    }
    return m;
}

Model &model(Scene scene) {
    static Model models[kScenes];
    if (!models[scene].rtip) models[scene] = build(scene);
    return models[scene];
}

int first_hit(struct application *ap, struct partition *head, struct seg *) {
    if (head->pt_forw != head) ap->a_cumlen += head->pt_forw->pt_inhit->hit_dist;
    return 1;
}
int no_hit(struct application *) {
    return 0;
}

struct RenderJob {
    Model *m = nullptr;
    size_t n = 0;
    std::atomic<int> next_row{0};
    std::vector<double> sum;
};

// Shoots the rows it takes: rays straight down -z from above the world, one per pixel centre.
void render_worker(int worker, void *arg) {
    auto *job = static_cast<RenderJob *>(arg);
    const size_t slot = worker == 0 ? 0 : (size_t)worker - 1;
    if (slot >= job->n) return;
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_rt_i = job->m->rtip;
    ap.a_resource = &job->m->resources[(size_t)worker];
    ap.a_hit = first_hit;
    ap.a_miss = no_hit;
    ap.a_onehit = 1;
    ap.a_logoverlap = rt_silent_logoverlap;
    const double cell = (kWorld + 20.0) / kSide;
    for (;;) {
        const int row = job->next_row.fetch_add((int)kRowsPerTake, std::memory_order_relaxed);
        if (row >= kSide) break;
        for (int y = row; y < std::min(row + (int)kRowsPerTake, kSide); y++) {
            for (int x = 0; x < kSide; x++) {
                VSET(ap.a_ray.r_pt, -10.0 + (x + 0.5) * cell, -10.0 + (y + 0.5) * cell,
                     kWorld + 20.0);
                VSET(ap.a_ray.r_dir, 0, 0, -1);
                (void)rt_shootray(&ap);
            }
        }
    }
    job->sum[slot] = ap.a_cumlen;
}

double render(Model &m, size_t n) {
    RenderJob job;
    job.m = &m;
    job.n = n;
    job.sum.assign(n, 0.0);
    zu_parallel(render_worker, n, &job);
    double total = 0;
    for (double s : job.sum) total += s;
    return total;
}

size_t threads_of(const benchmark::State &state) {
    return state.range(1) == 0 ? (size_t)zu_avail_cpus() : (size_t)state.range(1);
}

void BM_Render(benchmark::State &state) {
    Model &m = model((Scene)state.range(0));
    const size_t n = threads_of(state);
    state.counters["threads"] = (double)n;
    for (auto _ : state) benchmark::DoNotOptimize(render(m, n));
    state.SetItemsProcessed(state.iterations() * (int64_t)kSide * kSide);
}
BENCHMARK(BM_Render)
    ->Args({kMixed, 1})
    ->Args({kMixed, 0})
    ->Args({kElliptical, 1})
    ->Args({kQuartic, 1})
    ->Args({kTori, 1})
    ->Args({kTori, 0})
    ->Args({kEllTori, 1})
    ->Args({kHearts, 1})
    ->Args({kConics, 1})
    ->Args({kConics, 0})
    ->Args({kPrisms, 1})
    ->Args({kPrisms, 0})
    ->Args({kLathes, 1})
    ->Args({kLathes, 0})
    ->Args({kPipes, 1})
    ->Args({kPipes, 0})
    ->Args({kClines, 1})
    ->Args({kClines, 0})
    ->Args({kPlateClines, 1})
    ->Args({kPlateClines, 0})
    ->Args({kClouds, 1})
    ->Args({kClouds, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);

// One pipe for POV-Ray: a cylinder for every straight piece and, at every inner point, the torus
// section of the bend (POV-Ray's torus about its y axis, cut to the bend's wedge by two planes
// through the axis, and carried onto the bend's frame).
void pov_pipe(FILE *fp, const Shape &s) {
    const double r = s.r1, radius = s.r2;
    point_t start;
    VSET(start, s.path[0][0], s.path[0][1], s.path[0][2]);
    for (size_t k = 1; k < s.path.size(); k++) {
        point_t p;
        VSET(p, s.path[k][0], s.path[k][1], s.path[k][2]);
        point_t end;
        VMOVE(end, p);
        point_t be = {0, 0, 0};
        bool bend = false;
        vect_t v1, v2, n, ra, rb;
        point_t v;
        double theta = 0;
        if (k + 1 < s.path.size()) {
            point_t b;
            VSET(b, s.path[k + 1][0], s.path[k + 1][1], s.path[k + 1][2]);
            VSUB2(v1, start, p);
            VSUB2(v2, b, p);
            VUNITIZE(v1);
            VUNITIZE(v2);
            theta = M_PI - acos(VDOT(v1, v2));
            const double t = radius * tan(theta / 2);
            VJOIN1(end, p, t, v1);
            VJOIN1(be, p, t, v2);
            VCROSS(n, v1, v2);
            VUNITIZE(n);
            vect_t w;
            VCROSS(w, v1, n);
            VJOIN1(v, end, -radius, w);
            // The bend's own axis turns the start towards the end.
            vect_t to_s, to_e;
            VSUB2(to_s, end, v);
            VSUB2(to_e, be, v);
            VCROSS(n, to_s, to_e);
            VUNITIZE(n);
            VMOVE(ra, to_s);
            VUNITIZE(ra);
            VCROSS(rb, n, ra);
            bend = true;
        }
        fprintf(fp,
                "cylinder { <%.17g, %.17g, %.17g>, <%.17g, %.17g, %.17g>, %.17g pigment { rgb 1 "
                "} }\n",
                start[0], start[1], start[2], end[0], end[1], end[2], r);
        if (!bend) break;
        fprintf(fp,
                "intersection { torus { %.17g, %.17g } plane { <0, 0, -1>, 0 } "
                "plane { <%.17g, 0, %.17g>, 0 }\n  pigment { rgb 1 } matrix <%.17g, %.17g, "
                "%.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g> }\n",
                radius, r, -sin(theta), cos(theta), ra[0], ra[1], ra[2], n[0], n[1], n[2], rb[0],
                rb[1], rb[2], v[0], v[1], v[2]);
        VMOVE(start, be);
    }
}

// One prism or lathe for POV-Ray: the profile about its local y axis, carried into place by the
// frame x -> s.x, y -> the axis, z -> s.y.
void pov_swept(FILE *fp, Scene scene, const Shape &s) {
    const size_t n = s.profile.size();
    if (scene == kPrisms)
        fprintf(fp, "prism { linear_sweep linear_spline 0, %.17g, %zu", s.depth, n + 1);
    else
        fprintf(fp, "lathe { linear_spline %zu", n + 1);
    for (size_t k = 0; k <= n; k++)
        fprintf(fp, ", <%.17g, %.17g>", s.profile[k % n][0], s.profile[k % n][1]);
    fprintf(fp,
            " pigment { rgb 1 } matrix <%.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, "
            "%.17g, %.17g, %.17g, %.17g> }\n",
            s.x[0], s.x[1], s.x[2], s.axis[0], s.axis[1], s.axis[2], s.y[0], s.y[1], s.y[2],
            s.base[0], s.base[1], s.base[2]);
}

// One solid of the conic scene for POV-Ray: the quadric in the solid's local frame (x across,
// y into the depth or along the second radius, z along the height), cut by planes, and moved
// into place by the frame's matrix.
void pov_conic(FILE *fp, const Shape &s) {
    vect_t z;
    VSUB2(z, s.top, s.base);
    const double h = MAGNITUDE(z);
    VUNITIZE(z);
    vect_t x, y;
    VMOVE(x, s.x);
    VMOVE(y, s.y);
    const double r = s.r1, b = s.depth, c = s.c;
    double A = 0, B = 0, C = 0, H = 0, I = 0, J = 0;
    std::string cuts;
    if (s.kind == ID_RPC || s.kind == ID_RHC) {
        // Cylinders: x across the chord, y from the chord to the apex line, z along H.
        if (s.kind == ID_RPC) {
            A = b / (r * r);
            H = 1;
            J = -b;
        } else {
            const double u = b * (b + 2 * c);
            A = u / (r * r);
            B = -1;
            H = 2 * (b + c);
            J = c * c - (b + c) * (b + c);
        }
        char buf[256];
        snprintf(buf, sizeof(buf), " plane { <0, -1, 0>, 0 } plane { <0, 1, 0>, %.17g }", b);
        cuts = buf;
    } else {
        // Plate quadrics: x along A, y along A x H, z from the plate to the apex.
        vect_t bu;
        VCROSS(bu, x, z);
        VMOVE(y, bu);
        A = 1 / (s.r1 * s.r1);
        B = 1 / (s.r2 * s.r2);
        if (s.kind == ID_EPA) {
            I = 1 / h;
            J = -1;
        } else {
            const double k = h * (2 * c + h);
            C = -1 / k;
            I = 2 * (h + c) / k;
            J = -((h + c) * (h + c) - c * c) / k;
        }
    }
    fprintf(fp,
            "intersection { quadric { <%.17g, %.17g, %.17g>, <0, 0, 0>, <0, %.17g, %.17g>, "
            "%.17g }%s plane { <0, 0, -1>, 0 } plane { <0, 0, 1>, %.17g }\n",
            A, B, C, H, I, J, cuts.c_str(), h);
    // The local box of the solid, so that POV-Ray need not test every ray against it.
    const double bx = s.kind == ID_RPC || s.kind == ID_RHC ? r : s.r1;
    const double by0 = s.kind == ID_RPC || s.kind == ID_RHC ? 0.0 : -s.r2;
    const double by1 = s.kind == ID_RPC || s.kind == ID_RHC ? b : s.r2;
    fprintf(fp, "  bounded_by { box { <%.17g, %.17g, 0>, <%.17g, %.17g, %.17g> } }\n", -bx, by0,
            bx, by1, h);
    fprintf(fp,
            "  matrix <%.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, "
            "%.17g, %.17g> pigment { rgb 1 } }\n",
            x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2], s.base[0], s.base[1],
            s.base[2]);
}

// A compared scene as a POV-Ray scene file, once per process; empty when it cannot be written.
const std::string &pov_scene(Scene scene) {
    static std::string paths[kScenes];
    std::string &path = paths[scene];
    if (!path.empty()) return path;
    char tmpl[] = "/tmp/bench_tgc_XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) return path;
    FILE *fp = fdopen(fd, "w");
    const double half = (kWorld + 20.0) / 2;
    fprintf(fp, "camera { orthographic location <%g, %g, %g> look_at <%g, %g, 0>\n", half - 10,
            half - 10, kWorld + 20.0, half - 10, half - 10);
    fprintf(fp, "  right <%g, 0, 0> up <0, %g, 0> }\n", 2 * half, 2 * half);
    fprintf(fp, "light_source { <0, 0, 1000> color rgb 1 }\n");
    for (const Shape &s : model(scene).shapes) {
        if (scene == kClouds) {
            for (const auto &c : s.path)
                fprintf(fp, "sphere { <%.17g, %.17g, %.17g>, %.17g pigment { rgb 1 } }\n", c[0],
                        c[1], c[2], s.r1);
        } else if (scene == kClines) {
            fprintf(fp, "cylinder { <%.17g, %.17g, %.17g>, <%.17g, %.17g, %.17g>, %.17g "
                        "pigment { rgb 1 } }\n",
                    s.base[0], s.base[1], s.base[2], s.top[0], s.top[1], s.top[2], s.r1);
        } else if (scene == kPlateClines) {
            // The bore runs a little past both ends so that the tube stays open.
            vect_t d;
            VSUB2(d, s.top, s.base);
            VSCALE(d, d, 0.01);
            fprintf(fp,
                    "difference { cylinder { <%.17g, %.17g, %.17g>, <%.17g, %.17g, %.17g>, %.17g } "
                    "cylinder { <%.17g, %.17g, %.17g>, <%.17g, %.17g, %.17g>, %.17g } "
                    "pigment { rgb 1 } }\n",
                    s.base[0], s.base[1], s.base[2], s.top[0], s.top[1], s.top[2], s.r1,
                    s.base[0] - d[0], s.base[1] - d[1], s.base[2] - d[2], s.top[0] + d[0],
                    s.top[1] + d[1], s.top[2] + d[2], s.r1 - s.r2);
        } else if (scene == kPipes) {
            pov_pipe(fp, s);
        } else if (scene == kConics) {
            pov_conic(fp, s);
        } else if (scene == kPrisms || scene == kLathes) {
            pov_swept(fp, scene, s);
        } else if (scene == kTori) {
            // POV-Ray's torus lies about its y axis: carry y onto the axis.
            vect_t fa, fb;
            frame(s.axis, fa, fb);
            fprintf(fp,
                    "torus { %.17g, %.17g pigment { rgb 1 } matrix <%.17g, %.17g, %.17g, "
                    "%.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g> }\n",
                    s.r1, s.r2, fa[0], fa[1], fa[2], s.axis[0], s.axis[1], s.axis[2], fb[0],
                    fb[1], fb[2], s.base[0], s.base[1], s.base[2]);
        } else if (s.kind == 2)
            fprintf(fp, "sphere { <%.17g, %.17g, %.17g>, %.17g pigment { rgb 1 } }\n", s.base[0],
                    s.base[1], s.base[2], s.r1);
        else
            fprintf(fp,
                    "cone { <%.17g, %.17g, %.17g>, %.17g, <%.17g, %.17g, %.17g>, %.17g "
                    "pigment { rgb 1 } }\n",
                    s.base[0], s.base[1], s.base[2], s.r1, s.top[0], s.top[1], s.top[2], s.r2);
    }
    fclose(fp);
    path = tmpl;
    return path;
}

// Renders a POV-Ray scene with `threads` threads; false when povray cannot be run.
bool run_povray(Scene which, size_t threads) {
    const std::string &scene = pov_scene(which);
    if (scene.empty()) return false;
    const std::string in = "+I" + scene;
    const std::string wt = "+WT" + std::to_string(threads);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Quiet, no display, no output file: only the render is timed.
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
        execlp("povray", "povray", in.c_str(), "+W512", "+H512", "+Q0", "-D", "-F", "-V",
               "-GA", wt.c_str(), (char *)nullptr);
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_PovRay(benchmark::State &state) {
    const Scene scene = (Scene)state.range(0);
    model(scene);
    const size_t n = threads_of(state);
    state.counters["threads"] = (double)n;
    if (!run_povray(scene, n)) {
        state.SkipWithError("povray (Debian's povray package) is not installed");
        return;
    }
    for (auto _ : state) {
        if (!run_povray(scene, n)) {
            state.SkipWithError("povray failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)kSide * kSide);
}
BENCHMARK(BM_PovRay)
    ->Args({kMixed, 1})
    ->Args({kMixed, 0})
    ->Args({kTori, 1})
    ->Args({kTori, 0})
    ->Args({kConics, 1})
    ->Args({kConics, 0})
    ->Args({kPrisms, 1})
    ->Args({kPrisms, 0})
    ->Args({kLathes, 1})
    ->Args({kLathes, 0})
    ->Args({kPipes, 1})
    ->Args({kPipes, 0})
    ->Args({kClines, 1})
    ->Args({kClines, 0})
    ->Args({kPlateClines, 1})
    ->Args({kPlateClines, 0})
    ->Args({kClouds, 1})
    ->Args({kClouds, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const int n = zu_avail_cpus();
    struct Row {
        const char *label;
        const char *ours;
        const char *peer;
        const char *target;
    };
    const Row rows[] = {
        {"1 thread", "BM_Render/0/1/repeats:3/real_time", "BM_PovRay/0/1/repeats:3/real_time",
         "2x"},
        {"all threads", "BM_Render/0/0/repeats:3/real_time", "BM_PovRay/0/0/repeats:3/real_time",
         "2x"},
        {"tori, 1 thread", "BM_Render/3/1/repeats:3/real_time",
         "BM_PovRay/3/1/repeats:3/real_time", "1x"},
        {"tori, all threads", "BM_Render/3/0/repeats:3/real_time",
         "BM_PovRay/3/0/repeats:3/real_time", "1x"},
        {"conics, 1 thread", "BM_Render/6/1/repeats:3/real_time",
         "BM_PovRay/6/1/repeats:3/real_time", "2x"},
        {"conics, all threads", "BM_Render/6/0/repeats:3/real_time",
         "BM_PovRay/6/0/repeats:3/real_time", "2x"},
        {"prisms, 1 thread", "BM_Render/7/1/repeats:3/real_time",
         "BM_PovRay/7/1/repeats:3/real_time", "1x"},
        {"prisms, all threads", "BM_Render/7/0/repeats:3/real_time",
         "BM_PovRay/7/0/repeats:3/real_time", "1x"},
        {"lathes, 1 thread", "BM_Render/8/1/repeats:3/real_time",
         "BM_PovRay/8/1/repeats:3/real_time", "none"},
        {"lathes, all threads", "BM_Render/8/0/repeats:3/real_time",
         "BM_PovRay/8/0/repeats:3/real_time", "none"},
        {"pipes, 1 thread", "BM_Render/9/1/repeats:3/real_time",
         "BM_PovRay/9/1/repeats:3/real_time", "1x"},
        {"pipes, all threads", "BM_Render/9/0/repeats:3/real_time",
         "BM_PovRay/9/0/repeats:3/real_time", "1x"},
        {"volume clines, 1 thread", "BM_Render/10/1/repeats:3/real_time",
         "BM_PovRay/10/1/repeats:3/real_time", "1x"},
        {"volume clines, all threads", "BM_Render/10/0/repeats:3/real_time",
         "BM_PovRay/10/0/repeats:3/real_time", "1x"},
        {"plate clines, 1 thread", "BM_Render/11/1/repeats:3/real_time",
         "BM_PovRay/11/1/repeats:3/real_time", "1x"},
        {"plate clines, all threads", "BM_Render/11/0/repeats:3/real_time",
         "BM_PovRay/11/0/repeats:3/real_time", "1x"},
        {"point clouds, 1 thread", "BM_Render/12/1/repeats:3/real_time",
         "BM_PovRay/12/1/repeats:3/real_time", "none"},
        {"point clouds, all threads", "BM_Render/12/0/repeats:3/real_time",
         "BM_PovRay/12/0/repeats:3/real_time", "none"},
    };
    for (const Row &r : rows) {
        const double ours = reporter.rate(r.ours);
        const double peer = reporter.rate(r.peer);
        if (ours > 0 && peer > 0)
            printf("%s (%d available): ours %.0f rays/s, POV-Ray %.0f rays/s, ratio %.2fx "
                   "(target >= %s)\n",
                   r.label, n, ours, peer, ours / peer, r.target);
    }
    printf("elliptical cylinders and cones, 1 thread: %.0f rays/s\n",
           reporter.rate("BM_Render/1/1/repeats:3/real_time"));
    printf("quartic cones, 1 thread: %.0f rays/s\n",
           reporter.rate("BM_Render/2/1/repeats:3/real_time"));
    printf("elliptical tori, 1 thread: %.0f rays/s\n",
           reporter.rate("BM_Render/4/1/repeats:3/real_time"));
    printf("hearts, 1 thread: %.0f rays/s\n", reporter.rate("BM_Render/5/1/repeats:3/real_time"));
    for (Scene sc : {kMixed, kTori, kConics, kPrisms, kLathes, kPipes, kClines, kPlateClines,
                     kClouds})
        if (!pov_scene(sc).empty()) unlink(pov_scene(sc).c_str());
    benchmark::Shutdown();
    return 0;
}

// The heart's wireframe: thirteen fixed cross-section ellipses with meridian segments joining the
// upper ones, laid out for a heart whose axes lie along the model axes, and a lower body of
// sections along a hyperbolic profile with a cone of lines down to the cusp.

#include <math.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/hrt.h>
#include <tracer/prim_util.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/vlist.h>

#include <vector>

#include "../conic_pnts_private.h"

namespace {

constexpr int kPoints = 24;
constexpr int kEllipses = 13;

// Cosines and sines of the 24 points: 18-degree steps with the quarter points three times each.
constexpr double kCos[kPoints] = {
    1,  0.95105,  0.80901,  0.58778,  0.30901,  0, 0, 0, -0.30901, -0.58778, -0.80901, -0.95105,
    -1, -0.95105, -0.80901, -0.58778, -0.30901, 0, 0, 0, 0.30901,  0.58778,  0.80901,  0.95105};
constexpr double kSin[kPoints] = {
    0, 0.30901,  0.58778,  0.80901,  0.95105,  1,  1,  1,  0.95105,  0.80901,  0.58778,  0.30901,
    0, -0.30901, -0.58778, -0.80901, -0.95105, -1, -1, -1, -0.95105, -0.80901, -0.58778, -0.30901};

void move(zu_list *vhead, const fastf_t *p) {
    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_MOVE);
}

void draw(zu_list *vhead, const fastf_t *p) {
    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_DRAW);
}

// The thirteen ellipses (24 points each) of the heart `hip`.
void fixed_ellipses(const rt_hrt_internal *hip, fastf_t ell[kEllipses][kPoints * 3]) {
    const double xx = hip->X[X], yy = hip->Y[Y], zz = hip->Z[Z];
    struct Row {
        double cx, cz;  // centre offsets along x (times Xx) and z (times Zz)
        double ax, by;  // semi-axes along x and y
    };
    // E2 to E12: centre (cx Xx, 0, cz Zz), first axis (ax, 0, 0), second (0, by, 0).
    const Row rows[10] = {
        {0, 0.3399, 0.99 * xx, 0.61 * yy},
        {0, 0.48357, 1.05 * xx, 0.61 * yy},
        {0, 0.64, 1.01 * xx, 0.53 * yy},
        {-0.77 * 0.64656, 0.64656, 0.68 * 0.77 * 0.95 * zz, 0.71 * 0.77 * 0.95 * zz},
        {0.77 * 0.64656, 0.64656, 0.68 * 0.77 * 0.95 * zz, 0.71 * 0.77 * 0.95 * zz},
        {-0.63 * 0.80901, 0.80901, 0.45 * 0.9035 * zz, 0.45 * 0.9035 * zz},
        {0.63 * 0.80901, 0.80901, 0.45 * 0.9035 * zz, 0.45 * 0.9035 * zz},
        {-0.55 * 0.9035, 0.9035, 0.4 * 0.80901 * zz, 0.27 * 0.80901 * zz},
        {0.55 * 0.9035, 0.9035, 0.4 * 0.80901 * zz, 0.27 * 0.80901 * zz},
        {-0.5, 1.0, 0.01 * 0.64656 * zz, 0.01 * 0.64656 * zz},
    };
    vect_t a, b;
    VSCALE(a, hip->X, 0.8);
    VSCALE(b, hip->Y, 0.5);
    rt_hrt_24pnts(ell[0], hip->V, a, b);
    for (int e = 0; e < 10; e++) {
        point_t c;
        VSET(c, hip->V[X] + rows[e].cx * xx, hip->V[Y], hip->V[Z] + rows[e].cz * zz);
        VSET(a, rows[e].ax, 0.0, 0.0);
        VSET(b, 0.0, rows[e].by, 0.0);
        rt_hrt_24pnts(ell[e + 1], c, a, b);
    }
    // E12 mirrors E11; E13 marks the dip between the lobes.
    point_t c;
    VSET(c, hip->V[X] + 0.5 * xx, hip->V[Y], hip->V[Z] + zz);
    VSET(a, 0.01 * 0.64656 * zz, 0.0, 0.0);
    VSET(b, 0.0, 0.01 * 0.64656 * zz, 0.0);
    rt_hrt_24pnts(ell[11], c, a, b);
    VSET(c, hip->V[X], hip->V[Y], hip->V[Z] + 0.64 * zz);
    VSET(a, 0.0, 0.01 * 0.9035 * zz, 0.0);
    rt_hrt_24pnts(ell[12], c, a, a);
}

// A list of profile nodes (0, w, z), freed with it.
struct Profile {
    rt_pnt_node *head = nullptr;
    ~Profile() { clear(); }
    void clear() {
        while (head) {
            rt_pnt_node *next = head->next;
            zu_free(head, "rt_pnt_node");
            head = next;
        }
    }
    // Appends (0, w, z) after `tail` (or as the head) and returns it.
    rt_pnt_node *append(rt_pnt_node *tail, double w, double z) {
        auto *n = static_cast<rt_pnt_node *>(zu_calloc(1, sizeof(rt_pnt_node), "rt_pnt_node"));
        VSET(n->p, 0.0, w, z);
        if (tail)
            tail->next = n;
        else
            head = n;
        return n;
    }
};

// The lower body: sections along a hyperbolic profile and a cone of lines to the cusp.
void lower_body(zu_list *vhead, const rt_hrt_internal *hip, const zg_tess_tol *ttol) {
    vect_t xu, yu, zu;
    VMOVE(xu, hip->X);
    VUNITIZE(xu);
    VMOVE(yu, hip->Y);
    VUNITIZE(yu);
    VMOVE(zu, hip->Z);
    VUNITIZE(zu);
    const double h = MAGNITUDE(hip->Z), c = hip->d;
    const double r1 = 0.61 * MAGNITUDE(hip->Y), r2 = 0.8 * MAGNITUDE(hip->X);

    const bool rel_set = ttol->rel > 0.0 && ttol->rel < 1.0;
    double dtol = ttol->abs;
    if (!(ttol->abs > 0.0) || (rel_set && !(ttol->rel > ttol->abs)))
        dtol = 2.0 * r1 * (rel_set ? ttol->rel : 0.1);
    const double spacing = rt_prim_min_abs_tol();
    // Half-width of the profile of radius r at height z: r at z = 0.
    auto width = [h, c](double r, double z) {
        return r * sqrt(fmax(0.0, ((c + h + z) * (c + h + z) - c * c) / (h * (h + 2.0 * c))));
    };

    Profile one, two;
    rt_pnt_node *tail = one.append(nullptr, 0.0, 0.0);
    one.append(tail, 0.0, h / 3.0);
    // One budget of points for the profile and every span refined after it
    int budget = prim::kConicMaxInserted;
    prim::mk_hyperbola_budget(one.head, h / 3.0, h, c, dtol, M_PI, spacing, &budget);

    tail = two.append(nullptr, one.head->p[Y], one.head->p[Z]);
    for (rt_pnt_node *n = one.head->next; n; n = n->next)
        tail = two.append(tail, width(r2, n->p[Z]), n->p[Z]);
    int added = 0;
    for (rt_pnt_node *n = two.head; n && n->next;) {
        rt_pnt_node *next = n->next;
        added += prim::mk_hyperbola_budget(n, r2, h, c, dtol, M_PI, spacing, &budget);
        n = next;
    }
    if (added > 0) {
        one.clear();
        tail = one.append(nullptr, 0.0, two.head->p[Z]);
        for (rt_pnt_node *n = two.head->next; n; n = n->next)
            tail = one.append(tail, width(r1, n->p[Z]), n->p[Z]);
    }

    // Sections of n + 1 points (the last repeats the first), lowest first.
    const int n = rt_num_circular_segments(dtol, r2);
    std::vector<std::vector<fastf_t>> sections;
    for (rt_pnt_node *a = two.head->next, *b = one.head->next; a && b; a = a->next, b = b->next) {
        std::vector<fastf_t> sec(3 * (size_t)(n + 1));
        const double w2 = a->p[Y], w1 = b->p[Y], z = a->p[Z];
        for (int j = 0; j < n; j++) {
            const double t = 2.0 * M_PI * j / n;
            for (int i = 0; i < 3; i++)
                sec[3 * j + i] =
                    hip->V[i] + z * zu[i] + cos(t) * w2 * xu[i] + sin(t) * 0.8 * w1 * yu[i];
        }
        for (int i = 0; i < 3; i++) sec[3 * n + i] = sec[i];
        sections.push_back(std::move(sec));
    }
    const int m = (int)sections.size();
    if (m == 0) return;

    auto closed = [&](int s) {
        move(vhead, &sections[s][3 * (n - 1)]);
        for (int j = 0; j < n; j++) draw(vhead, &sections[s][3 * j]);
    };
    closed(m - 1);
    for (int i = m - 2; i >= 0; i--) {
        closed(i);
        for (int j = 1; j < n; j++) {
            move(vhead, &sections[i][3 * j]);
            draw(vhead, &sections[i + 1][3 * j]);
        }
    }
    point_t cusp;
    VSET(cusp, hip->V[X], hip->V[Y], hip->V[Z] - hip->Z[Z]);
    for (int j = 0; j < n; j++) {
        move(vhead, cusp);
        draw(vhead, &sections[0][3 * j]);
    }
}

}  // namespace

extern "C" {

void rt_hrt_24pnts(fastf_t *ellipse, const point_t c, const vect_t a, const vect_t b) {
    for (int i = 0; i < kPoints; i++) VJOIN2(&ellipse[3 * i], c, kCos[i], a, kSin[i], b);
}

int rt_hrt_plot(struct zu_list *vhead, struct rt_db_internal *ip, const struct zg_tess_tol *ttol,
                const struct zn_tol *tol, const struct zview *view) {
    (void)tol;
    (void)view;
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    RT_CK_DB_INTERNAL(ip);
    const auto *hip = static_cast<const rt_hrt_internal *>(ip->idb_ptr);
    RT_HRT_CK_MAGIC(hip);

    fastf_t ell[kEllipses][kPoints * 3];
    fixed_ellipses(hip, ell);
    for (auto &e : ell) {
        move(vhead, &e[3 * (kPoints - 1)]);
        for (int i = 0; i < kPoints; i++) draw(vhead, &e[3 * i]);
    }
    // Meridians between E2-E3-E4 and up each lobe (indices from 0: E2 is ell[1]).
    static const int kJoins[8][2] = {{1, 2}, {2, 3}, {4, 6},  {5, 7},
                                     {6, 8}, {7, 9}, {8, 10}, {9, 11}};
    for (int k = 1; k < kPoints; k++) {
        for (const auto &j : kJoins) {
            move(vhead, &ell[j[0]][3 * k]);
            draw(vhead, &ell[j[1]][3 * k]);
        }
    }
    const zg_tess_tol none = ZG_TESS_TOL_INIT_ZERO;
    lower_body(vhead, hip, ttol ? ttol : &none);
    return 0;
}

}  // extern "C"

// The track generator: the runs, wheel rings and wedges of a vehicle track around its road
// wheels, drive wheel and idler, with their regions and the group.
//
// Every solid is computed before the first is written; a wheel arrangement that makes one of
// the tangents or wedges divide by zero (or come out non-finite) stops the run with nothing
// written.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/track.h>
#include <tracer/db.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/tgc.h>
#include <tracer/wdb.h>
#include <zu/list.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/vls.h>

namespace {

// Computes ten solids laid out in the x-z plane and stretched along y, then writes them with six
// regions and one group. ged_track2 scales the arguments, checks the layout and the names, fills
// all Solid records and only then writes. The order of its calls matters: track_slope runs tancir,
// which leaves the tangent points in kept_upper and kept_lower, and track_wheel_wedge reads
// kept_upper, so a wheel's wedge must directly follow that wheel's slope. Region ids build on
// region_base, which also outlives the call.
struct Wheel {
    double x, z, r;
};
struct Pt2 {
    double x, z;
};

/// One solid to write: an eight-point solid (type 4) or a truncated general cone (type 2).
struct Solid {
    // Type 0 matches neither branch of wrobj, so a record that was not filled is refused there.
    // Type 4 uses all 24 values, type 2 the first 18.
    int type = 0;
    double v[24] = {};
};

// The tangent points of the last tancir call, upper and lower, kept between calls.
Pt2 kept_upper{0, 0}, kept_lower{0, 0};
// Region-number base, raised by 10 after each successful run.
int region_base = 0;

/// Common lower tangent of two wheels.
void tancir(zu_vls *msg, const Wheel &a, const Wheel &b) {
    // c1 is the wheel with the larger radius (a on a tie), so the acos argument for alpha below is
    // not negative.
    const Wheel &c1 = b.r > a.r ? b : a;
    const Wheel &c2 = b.r > a.r ? a : b;
    const double d = std::hypot(c2.x - c1.x, c2.z - c1.z);
    if (!(d > 1e-20)) {
        zu_vls_printf(msg, "tancir():  0-length vector!\n");
        return;
    }
    double beta = std::acos((c2.x - c1.x) / d);
    // acos covers only 0 to pi; a c2 below c1 needs the other half turn. For c2 straight below,
    // acos(0) = pi/2 becomes 3*pi/2.
    if (c2.z - c1.z < 0) beta = 6.283185127179586 - beta;
    const double alpha = std::acos((c1.r - c2.r) / d);
    // Of the two outer tangents, the one touching c1 at the smaller z wins. With c1 at (0,0), c2
    // at (4,0) and both radii 2, beta is 0 and alpha pi/2; the heights are 2 and -2, so theta is
    // -pi/2 and the points are (0,-2) and (4,-2). Both wheels use the same theta because the radii
    // to a common outer tangent are parallel.
    const double theta = (c1.z + c1.r * std::sin(beta + alpha) > c1.z + c1.r * std::sin(beta - alpha))
                             ? beta - alpha
                             : beta + alpha;
    const Pt2 t1{c1.x + c1.r * std::cos(theta), c1.z + c1.r * std::sin(theta)};
    const Pt2 t2{c2.x + c2.r * std::cos(theta), c2.z + c2.r * std::sin(theta)};
    // Upper and lower go by height, not by wheel; at equal heights the point on c2 counts as the
    // upper one.
    if (t1.z > t2.z) {
        kept_upper = t1;
        kept_lower = t2;
    } else {
        kept_upper = t2;
        kept_lower = t1;
    }
}

/// Stores the eight vertices as the first one followed by the others relative to it.
void set_arb(Solid &s, const double pts[8][3]) {
    // wrobj undoes this by adding the first vertex back: x values 10 and 12 are stored as 10 and 2
    // and written as 10 and 12.
    s.type = 4;
    for (int k = 0; k < 3; ++k) s.v[k] = pts[0][k];
    for (int i = 1; i < 8; ++i)
        for (int k = 0; k < 3; ++k) s.v[3 * i + k] = pts[i][k] - pts[0][k];
}

/// Four x-z corners at ymin and the same at ymax.
void slab(Solid &s, const Pt2 c[4], double ymin, double ymax) {
    double pts[8][3];
    for (int i = 0; i < 8; ++i) {
        pts[i][0] = c[i % 4].x;
        pts[i][1] = i < 4 ? ymin : ymax;
        pts[i][2] = c[i % 4].z;
    }
    set_arb(s, pts);
}

bool finite_all(const Solid &s) {
    for (double v : s.v)
        if (!std::isfinite(v)) return false;
    return true;
}

// Only an exact zero, an infinity or a NaN is refused. A tiny divisor passes, and an overflow it
// causes in a sloped run, wedge or slab is caught by finite_all.
bool usable(double divisor) { return divisor != 0 && std::isfinite(divisor); }

struct Extent {
    double ymin, ymax, th;
};

/// Sloped run between two wheels; gives its bottom point (xb, zb). False on a zero divisor.
bool track_slope(zu_vls *msg, Solid &s, const Wheel &w1, const Wheel &w2, const Extent &e,
                 double &xb, double &zb) {
    tancir(msg, w1, w2);
    const Pt2 U = kept_upper, L = kept_lower;
    const double dx = U.x - L.x, dz = U.z - L.z, l = std::hypot(dx, dz);
    if (!usable(l) || !usable(dx)) return false;
    // (u, w) is perpendicular to the run and as long as the track is thick, with w never negative.
    // For dx = 3, dz = 4 and th = 1, l is 5 and (u, w) is (-0.8, 0.6); subtracting it from U gives
    // the outer side of the track.
    const double u = dx >= 0 ? -e.th * dz / l : e.th * dz / l;
    const double w = std::fabs(dx) * e.th / l;
    const double slope = dz / dx;
    // A level run has slope 0 and its outer line would not come down to zb, so the division for xb
    // has no answer.
    if (!usable(slope)) return false;
    const Wheel &low = w1.z < w2.z ? w1 : w2;
    zb = low.z - low.r - e.th;
    // Follows the outer line from U - (u, w) to height zb. With the numbers above, U = (0, 4) and
    // zb = -0.6, the line starts at (0.8, 3.4) and gives xb = 0.8 - 4 / (4/3) = -2.2.
    xb = (U.x - u) + (zb - (U.z - w)) / slope;
    // The upper end is pushed one unit past the tangent point, so that the run reaches into the
    // wheel wedge, which its region then subtracts.
    const Pt2 c[4] = {{xb, zb}, {U.x - u + dx / l, U.z - w + dz / l}, {U.x + dx / l, U.z + dz / l},
                      {xb + u, zb + w}};
    slab(s, c, e.ymin, e.ymax);
    return finite_all(s);
}

// Makes a full cylinder along y, not a hollow one. In groups of three the values are V, H, A, B, C
// and D, the order in which wrobj copies them. The hoop appears in the region, where the cylinder
// of the bare wheel radius is subtracted from the one widened by the thickness.
void ring(Solid &s, const Wheel &w, double R, const Extent &e) {
    s.type = 2;
    const double vals[18] = {w.x, e.ymin, w.z, 0, e.ymax - e.ymin, 0, R, 0, 0,
                             0,   0,      R,   R, 0,              0, 0, 0, R};
    std::memcpy(s.v, vals, sizeof vals);
}

bool track_wheel_wedge(Solid &s, const Wheel &w, int k, const Extent &e) {
    const Pt2 U = kept_upper;
    const double ev = w.r + e.th + 1;
    if (!usable(U.x - w.x)) return false;
    // Gives the wedge's lower edge the steepness of the radius to the tangent point, always
    // falling away from the centre. With the wheel at (0,0), r = 5, th = 1 and U = (3,-4), ev is 7
    // and g about -9.33, so the edge from the centre to (7,-9.33) passes through U.
    const double g = -std::fabs(ev * (U.z - w.z) / (U.x - w.x));
    const double m = k * ev;
    double pts[8][3];
    const double off[4][2] = {{0, 0}, {m, g}, {m, ev}, {0, ev}};
    for (int i = 0; i < 8; ++i) {
        pts[i][0] = w.x + off[i % 4][0];
        // One unit is added on both sides in y (0 to 10 becomes -1 to 11), so that the wedge's
        // side faces do not coincide with those of the solids it cuts.
        pts[i][1] = e.ymin - 1 + (i < 4 ? 0 : e.ymax - e.ymin + 2);
        pts[i][2] = w.z + off[i % 4][1];
    }
    set_arb(s, pts);
    return finite_all(s);
}

std::string numbered(const char *base, const char *kind, int n) {
    return std::string(base) + kind + std::to_string(n);
}

/// Writes one solid; false (with the message) when it cannot be written.
bool wrobj(zu_vls *msg, rt_wdb *wdbp, const std::string &name, const Solid &s) {
    // ged_track2 has already tested these names; the test here guards each single write.
    if (db_lookup(wdbp->wdb_dbip, name.c_str(), 0)) {
        zu_vls_printf(msg, "track naming error: %s already exists\n", name.c_str());
        return false;
    }
    int rc;
    if (s.type == 4) {
        auto *arb = static_cast<rt_arb_internal *>(zu_calloc(1, sizeof(rt_arb_internal), "arb"));
        arb->magic = RT_ARB_INTERNAL_MAGIC;
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < 3; ++k) arb->pt[i][k] = s.v[k] + (i ? s.v[3 * i + k] : 0);
        // The factor is 1.0 because the values were already turned into base units when the
        // arguments were read.
        rc = wdb_export(wdbp, name.c_str(), arb, ID_ARB8, 1.0);
    } else if (s.type == 2) {
        auto *tgc = static_cast<rt_tgc_internal *>(zu_calloc(1, sizeof(rt_tgc_internal), "tgc"));
        tgc->magic = RT_TGC_INTERNAL_MAGIC;
        double *dst[6] = {tgc->V, tgc->H, tgc->A, tgc->B, tgc->C, tgc->D};
        for (int j = 0; j < 6; ++j)
            for (int k = 0; k < 3; ++k) dst[j][k] = s.v[3 * j + k];
        rc = wdb_export(wdbp, name.c_str(), tgc, ID_TGC, 1.0);
    } else {
        zu_vls_printf(msg, "Unrecognized solid type in 'wrobj', aborting\n");
        return false;
    }
    if (rc < 0) {
        zu_vls_printf(msg, "write error\n");
        zu_vls_printf(msg, "The in-memory table of contents may not match the status of the on-disk\ndatabase.  The on-disk database should still be intact.  For safety, \nyou should exit now, and resolve the I/O problem, before continuing.\n");
        return false;
    }
    return true;
}

/// A region of the listed solids with their operators; missing solids are skipped.
void track_region(zu_vls *msg, rt_wdb *wdbp, const char *base, int rn,
                  const std::vector<std::pair<int, int>> &members) {
    const std::string rname = numbered(base, ".r.", rn);
    zu_list head;
    ZU_LIST_INIT(&head);
    for (const auto &m : members) {
        const std::string sname = numbered(base, ".s.", m.first);
        if (!db_lookup(wdbp->wdb_dbip, sname.c_str(), 0)) {
            zu_vls_printf(msg, "region: %s will skip member: %s\n", rname.c_str(), sname.c_str());
            continue;
        }
        mk_addmember(sname.c_str(), &head, nullptr, m.second);
    }
    // The length of the requested list decides, including members that were skipped. With
    // region_base at 10, two members give 512 and three give 513.
    const int id = (members.size() == 2 ? 502 : 503) + region_base;
    mk_comb(wdbp, rname.c_str(), &head, 1, nullptr, nullptr, nullptr, id, 0, 1, 50, 0, 1, 0);
    mk_freemembers(&head);
}

}  // namespace

int ged_track2(struct zu_vls *msg, struct rt_wdb *wdbp, const char *argv[]) {
    // All thirteen numbers are lengths in local units, so one factor fits them all. No argument
    // count arrives here: the caller must supply argv[1] as the name and argv[2] to argv[14] as
    // numbers.
    const double f = wdbp->wdb_dbip->dbi_local2base;
    double n[13];
    for (int i = 0; i < 13; ++i) n[i] = std::atof(argv[i + 2]) * f;
    const Wheel first{n[0], n[2], n[3]}, last{n[1], n[2], n[3]};
    const Wheel drive{n[4], n[5], n[6]}, idler{n[7], n[8], n[9]};
    Extent e{n[10], n[11], n[12]};

    // Together with the drive and idler tests this enforces drive.x < last.x < first.x < idler.x,
    // so x grows towards the front.
    if (first.x <= last.x) return zu_vls_printf(msg, "First wheel after last wheel - STOP\n"), 1;
    if (first.r <= 0) return zu_vls_printf(msg, "Radius <= 0 - STOP\n"), 1;
    if (drive.x >= last.x) return zu_vls_printf(msg, "DRIVE wheel not in the rear - STOP \n"), 1;
    if (drive.r <= 0) return zu_vls_printf(msg, "Radius <= 0 - STOP\n"), 1;
    if (idler.x <= first.x) return zu_vls_printf(msg, "IDLER wheel not in the front - STOP \n"), 1;
    if (idler.r <= 0) return zu_vls_printf(msg, "Radius <= 0 - STOP\n"), 1;
    if (std::fabs(e.ymin - e.ymax) < 1e-77) return zu_vls_printf(msg, "MIN == MAX ... STOP\n"), 1;
    if (e.ymin > e.ymax) {
        zu_vls_printf(msg, "MIN > MAX .... will switch\n");
        std::swap(e.ymin, e.ymax);
    }
    if (e.th <= 0) return zu_vls_printf(msg, "Track thickness <= 0 - STOP\n"), 1;

    const char *base = argv[1];
    // Twenty names are tested before anything is written, including region numbers that are not
    // used later.
    for (int i = 0; i < 10; ++i)
        for (const char *kind : {".s.", ".r."})
            if (db_lookup(wdbp->wdb_dbip, numbered(base, kind, i).c_str(), 0))
                return zu_vls_printf(msg, "Track: naming error -- STOP\n"), 1;

    Solid s[10];
    double xf, zf, xr, zr;
    bool ok = track_slope(msg, s[0], first, idler, e, xf, zf);
    ring(s[1], idler, idler.r + e.th, e);
    ring(s[2], idler, idler.r, e);
    ok = ok && track_wheel_wedge(s[3], idler, 1, e);
    ok = ok && track_slope(msg, s[4], last, drive, e, xr, zr);
    ring(s[5], drive, drive.r + e.th, e);
    ring(s[6], drive, drive.r, e);
    ok = ok && track_wheel_wedge(s[7], drive, -1, e);
    // The corner values xf, xr and zr are set by the slopes and may be read only when both
    // succeeded.
    if (ok) {
        const Pt2 c[4] = {{xr, zr}, {xf, zr}, {xf, zr + e.th}, {xr, zr + e.th}};
        slab(s[8], c, e.ymin, e.ymax);
        const Pt2 A{drive.x, drive.z + drive.r}, B{idler.x, idler.z + idler.r};
        const double dx = B.x - A.x, dz = B.z - A.z, len = std::hypot(dx, dz);
        ok = usable(len);
        if (ok) {
            // Lengthens the top run by a quarter of the thickness at each end. For th = 4 and len
            // = 100, k is 0.01, so the run starts 1 before A and is 102 long.
            const double k = (e.th / 4) / len;
            const Pt2 S{A.x - k * dx, A.z - k * dz}, D{(1 + 2 * k) * dx, (1 + 2 * k) * dz};
            const double dl = std::hypot(D.x, D.z);
            Pt2 N{-D.z / dl * e.th, D.x / dl * e.th};
            if (N.z < 0) N = {-N.x, -N.z};
            const Pt2 top[4] = {S, {S.x + D.x, S.z + D.z}, {S.x + D.x + N.x, S.z + D.z + N.z},
                                {S.x + N.x, S.z + N.z}};
            slab(s[9], top, e.ymin, e.ymax);
            ok = finite_all(s[8]) && finite_all(s[9]);
        }
    }
    if (!ok) return zu_vls_printf(msg, "Track: degenerate wheel arrangement - STOP\n"), 1;

    // A failure here ends the run with the solids written so far left in the database and
    // region_base unchanged.
    for (int i = 0; i < 10; ++i)
        if (!wrobj(msg, wdbp, numbered(base, ".s.", i), s[i])) return 1;

    // A region bears the number of its first solid. The wedges divide the track: the hoops are
    // kept inside them, the sloped and top runs outside, and the bottom run gives way to both
    // slopes.
    const int I = WMOP_INTERSECT, S = WMOP_SUBTRACT;
    track_region(msg, wdbp, base, 0, {{0, I}, {3, S}});
    track_region(msg, wdbp, base, 1, {{1, I}, {2, S}, {3, I}});
    track_region(msg, wdbp, base, 4, {{4, I}, {7, S}});
    track_region(msg, wdbp, base, 5, {{5, I}, {6, S}, {7, I}});
    track_region(msg, wdbp, base, 8, {{8, I}, {0, S}, {4, S}});
    track_region(msg, wdbp, base, 9, {{9, I}, {3, S}, {7, S}});

    zu_list head;
    ZU_LIST_INIT(&head);
    for (int rn : {0, 1, 4, 5, 8, 9}) {
        const std::string rname = numbered(base, ".r.", rn);
        if (db_lookup(wdbp->wdb_dbip, rname.c_str(), 0))
            mk_addmember(rname.c_str(), &head, nullptr, WMOP_UNION);
        else
            zu_vls_printf(msg, "group: %s will skip member: %s\n", base, rname.c_str());
    }
    if (mk_comb(wdbp, base, &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 1, 0) < 0)
        zu_vls_printf(msg, "An error has occurred while adding '%s' to the database.\n", base);
    mk_freemembers(&head);
    region_base += 10;
    return 0;
}

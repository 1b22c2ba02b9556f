// The wheel inside the tire: bead seats, rim wells and the mounting disc as solids of revolution
// about the Y axis, hollowed by a wall thickness, and a dished hub with a centre bore, lightening
// holes and bolt holes.

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "tire_geometry.h"

namespace {

constexpr double kDegToRad = 0.017453292519943295;

int add_rcc_y(GeneratedObjectWriter &w, const std::string &name, double y0, double h,
              double radius) {
    const point_t base = {0, y0, 0};
    const vect_t height = {0, h, 0};
    return w.add_rcc(name, base, height, radius);
}

int add_cone_y(GeneratedObjectWriter &w, const std::string &name, double y0, double dir, double h,
               double r1, double r2) {
    const point_t base = {0, y0, 0};
    const vect_t d = {0, dir, 0};
    return w.add_cone(name, base, d, h, r1, r2);
}

int add_plain(GeneratedObjectWriter &w, const std::string &name,
              const std::vector<std::string> &members, const std::vector<int> &ops) {
    zu_list head;
    ZU_LIST_INIT(&head);
    for (size_t i = 0; i < members.size(); ++i)
        mk_addmember(members[i].c_str(), &head, nullptr, ops[i]);
    return w.add_comb(name, &head, 0, nullptr, nullptr, nullptr, 0);
}

int add_union(GeneratedObjectWriter &w, const std::string &name,
              const std::vector<std::string> &members) {
    return add_plain(w, name, members, std::vector<int>(members.size(), WMOP_UNION));
}

// A ring of count copies of one source solid, each turned about Y by step_deg times its number,
// united in the combination ring_name.
int write_hole_ring(GeneratedObjectWriter &w, const std::string &base, const char *part, int count,
                    double step_deg, const std::string &source, const std::string &ring_name) {
    std::vector<std::string> holes;
    for (int n = 1; n <= count; ++n) {
        const double a = step_deg * n * kDegToRad;
        const double ca = std::cos(a), sa = std::sin(a);
        const mat_t rot = {ca, 0, sa, 0, 0, 1, 0, 0, -sa, 0, ca, 0, 0, 0, 0, 1};
        zu_list one;
        ZU_LIST_INIT(&one);
        mk_addmember(source.c_str(), &one, rot, WMOP_UNION);
        const std::string name = numbered_object_name(base, part, n, ".c");
        if (w.add_comb(name, &one, 0, nullptr, nullptr, nullptr, 0)) return 1;
        holes.push_back(name);
    }
    return add_union(w, ring_name, holes);
}

}  // namespace

int build_hub(GeneratedObjectWriter &w, const std::string &prefix, double p, double k, double e,
              double R, double c) {
    const std::string base = prefix + ".wheel";
    auto s = [&](const char *part) { return object_name(base, part, ".s"); };
    auto cn = [&](const char *part) { return object_name(base, part, ".c"); };

    // The dished hub shell and its hollow, offset towards -Y by one and a half wall thicknesses.
    const vect_t ax = {R - 16, 0, 0}, ay = {0, -c / 3.0, 0}, az = {0, 0, R - 16};
    const point_t centre = {0, p + k / 4.0, 0};
    const point_t hollow = {0, p + k / 4.0 - 1.5 * e, 0};
    if (w.add_ell(s("hub.inner"), centre, ax, ay, az) ||
        w.add_ell(s("hub.inner-cut-1"), hollow, ax, ay, az))
        return 1;
    if (add_rcc_y(w, s("hub.inner-cut-2"), 0, c / 2.0, 20)) return 1;

    // Ten lightening holes whose circle follows the rim radius.
    {
        const point_t at = {0, 0, (R - 42.5) / 1.25};
        const vect_t h = {0, c / 2.0, 0};
        if (w.add_rcc(s("hub.hole-source"), at, h, (R - 42.5) / 6.5)) return 1;
    }
    if (write_hole_ring(w, base, "hub-hole", 10, 36.0, s("hub.hole-source"), cn("hub-holes")))
        return 1;

    // Five bolt holes on a fixed bolt circle.
    {
        const point_t at = {0, 0, 37.5};
        const vect_t h = {0, c / 2.0, 0};
        if (w.add_rcc(s("bolt-hole-source"), at, h, 5)) return 1;
    }
    if (write_hole_ring(w, base, "bolt-hole", 5, 72.0, s("bolt-hole-source"), cn("bolt-holes")))
        return 1;

    return add_plain(w, cn("hub"),
                     {s("hub.inner"), s("hub.inner-cut-1"), s("hub.inner-cut-2"), cn("hub-holes"),
                      cn("bolt-holes")},
                     {WMOP_UNION, WMOP_SUBTRACT, WMOP_SUBTRACT, WMOP_SUBTRACT, WMOP_SUBTRACT});
}

int build_wheel(GeneratedObjectWriter &w, const std::string &prefix, double c, double R, double e) {
    const std::string base = prefix + ".wheel";
    auto s = [&](const std::string &part) { return object_name(base, part, ".s"); };
    auto cn = [&](const char *part) { return object_name(base, part, ".c"); };

    // The rim is centred on its mounting disc at y = 15, not on the tire's mid-plane.
    const double k = (c - 32) / 4.0, h = (c - 32) / 8.0, q = (c - 32) / 16.0;
    const double p = 15 - q, z = 15 - h;
    const double hc = c / 2.0;

    // Each solid and its "-cut" twin, the twin's radii smaller by the wall thickness e.
    struct RimPart {
        const char *part;
        bool cone;
        double y0, dir_or_len, height, r1, r2;
    };
    const RimPart parts[] = {
        {"bead.left", false, -hc, 8, 0, R, 0},
        {"bead.right", false, hc, -8, 0, R, 0},
        {"bead.left-transition", true, 8 - hc, 1, 8, R, R - 8},
        {"bead.right-transition", true, hc - 8, -1, 8, R, R - 8},
        {"rim-inner.left", false, 16 - hc, z - (16 - hc), 0, R - 8, 0},
        {"rim-inner.right", false, hc - 16, z + k - (hc - 16), 0, R - 8, 0},
        {"fixing.left-transition", true, z, 1, q, R - 8, R - 16},
        {"fixing.right-transition", true, 15 + h, -1, q, R - 8, R - 16},
        {"fixing.inner", false, p, h, 0, R - 16, 0},
    };
    std::vector<std::string> solids, cuts;
    for (const RimPart &rp : parts) {
        const std::string solid = s(rp.part), cut = s(std::string(rp.part) + "-cut");
        int failed;
        if (rp.cone)
            failed = add_cone_y(w, solid, rp.y0, rp.dir_or_len, rp.height, rp.r1, rp.r2) ||
                     add_cone_y(w, cut, rp.y0, rp.dir_or_len, rp.height, rp.r1 - e, rp.r2 - e);
        else
            failed = add_rcc_y(w, solid, rp.y0, rp.dir_or_len, rp.r1) ||
                     add_rcc_y(w, cut, rp.y0, rp.dir_or_len, rp.r1 - e);
        if (failed) return 1;
        solids.push_back(solid);
        cuts.push_back(cut);
    }

    if (add_union(w, cn("rim-solid"), solids) || add_union(w, cn("rim-cut"), cuts) ||
        add_plain(w, cn("rim"), {cn("rim-solid"), cn("rim-cut")}, {WMOP_UNION, WMOP_SUBTRACT}))
        return 1;
    if (build_hub(w, prefix, p, k, e, R, c)) return 1;

    zu_list head;
    ZU_LIST_INIT(&head);
    mk_addmember(cn("hub").c_str(), &head, nullptr, WMOP_UNION);
    mk_addmember(cn("rim").c_str(), &head, nullptr, WMOP_UNION);
    const unsigned char rgb[3] = {217, 217, 217};
    return w.add_comb(object_name(base, "", ".r"), &head, 1, "plastic", "di=.8 sp=.2", rgb, 0);
}

// The tire's rubber: outer body, tread shape, inner cut and the tire region.

#include "tire_geometry.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

using Member = std::pair<std::string, int>;

// The normal and the semi-major vector change sign together, so the vector's component along the
// normal is ux on both sides. Only the centre really moves: cx = 60 puts the torus at y = 60, or
// at y = -60 when mirrored.
int add_eto(GeneratedObjectWriter &w, const std::string &name, const ProfileEllipse &e, bool mirrored)
{
    const double sg = mirrored ? -1.0 : 1.0;
    const point_t v = {0, sg * e.cx, 0};
    const vect_t n = {0, sg, 0};
    const vect_t c = {0, sg * e.ux, sg * e.uy};
    return w.add_eto(name, v, n, c, e.cy, e.minor);
}

// A cylinder along Y from y0 over the length h.
int add_rcc_y(GeneratedObjectWriter &w, const std::string &name, double y0, double h, double radius)
{
    // The height is signed: with h = -11 and y0 = 101 the cylinder runs back to y = 90, which
    // build_curved_tread relies on for its right clip.
    const point_t base = {0, y0, 0};
    const vect_t height = {0, h, 0};
    return w.add_rcc(name, base, height, radius);
}

// The radius goes from r1 at y0 to r2 at the far end, y0 + dir·h. A negative h reverses the
// direction given by dir, as happens in build_body_surface when the hub is wider than the tread.
int add_cone_y(GeneratedObjectWriter &w, const std::string &name, double y0, double dir, double h, double r1,
               double r2)
{
    const point_t base = {0, y0, 0};
    const vect_t d = {0, dir, 0};
    return w.add_cone(name, base, d, h, r1, r2);
}

// Despite the name, each member carries its own operator, so this also builds subtractions and
// intersections. The order of the list is significant: an operator applies to what stands before
// it.
int add_union(GeneratedObjectWriter &w, const std::string &name, std::initializer_list<Member> members)
{
    zu_list head;
    ZU_LIST_INIT(&head);
    for (const Member &m : members)
        mk_addmember(m.first.c_str(), &head, nullptr, m.second);
    return w.add_comb(name, &head, 0, nullptr, nullptr, nullptr, 0);
}

// All three are converted before any is tested, so after false the array may hold a mix of usable
// and unusable ellipses and must not be written.
bool convert_all(const BodyConics &bc, ProfileEllipse (&e)[3])
{
    e[0] = conic_to_ellipse(bc.crown);
    e[1] = conic_to_ellipse(bc.shoulder);
    e[2] = conic_to_ellipse(bc.lower);
    return e[0].ok && e[1].ok && e[2].ok;
}

// The reason stays with the writer while the caller gets only the status 1, which lets a solver
// failure be returned in the same way as a failed write.
int failure(GeneratedObjectWriter &w, const char *message)
{
    w.fail_with(message);
    return 1;
}

// The squared tread band: a crown torus at the full radius, held to the tread start.
int build_squared_tread(GeneratedObjectWriter &w, const std::string &prefix, const ProfileConic &shoulder,
                        double p0, double p1, double p2, double R, const TreadSettings &tread)
{
    // The tread starts p2 below the full radius: R = 300 and p2 = 40 give y0 = 260. The x found
    // there on the shoulder conic is the half-width for everything that follows.
    const double y0 = R - p2;
    double x = 0;
    if (!tread_start_on_sidewall(shoulder, y0, x))
        return failure(w, "failed to locate squared tread start on sidewall conic");
    ProfileConic k;
    if (!fit_squared_tread_conic(x, p1, p2, R, k))
        return failure(w, "failed to solve squared tread profile conic");
    const ProfileEllipse ep = conic_to_ellipse(k);
    if (!ep.ok)
        return failure(w, "failed to convert squared tread profile conic to ETO parameters");
    const std::string base = prefix + ".tread";
    auto s = [&](const char *part) { return object_name(base, part, ".s"); };
    auto c = [&](const char *part) { return object_name(base, part, ".c"); };
    const double hw = p0 / 2.0;
    // The cylinder covers the tread width at radius R, and the cones continue it outwards,
    // narrowing to y0 at the tread start. With hw = 100 and x = 110 each cone is 10 long and ends
    // at y = -110 or 110.
    if (add_eto(w, s("profile.outer"), ep, false) || add_rcc_y(w, s("profile.constrain"), -hw, p0, R) ||
        add_cone_y(w, s("profile.trim-left"), -hw, -1.0, x - hw, R, y0) ||
        add_cone_y(w, s("profile.trim-right"), hw, 1.0, x - hw, R, y0) ||
        // The cut's radius is the sidewall offset: it lies in the torus's hole and removes nothing.
        add_rcc_y(w, s("profile.inner-cut"), -x, 2.0 * x, p2))
        return 1;
    // The torus is kept only inside the cylinder and cones. The shape then loses the outer body,
    // which must therefore have been written already, leaving just the rubber that stands outside
    // it.
    if (add_union(w, c("profile.constrain"),
                  {{s("profile.constrain"), WMOP_UNION}, {s("profile.trim-left"), WMOP_UNION},
                   {s("profile.trim-right"), WMOP_UNION}}) ||
        add_union(w, c("profile.outer"),
                  {{s("profile.outer"), WMOP_UNION}, {c("profile.constrain"), WMOP_INTERSECT},
                   {s("profile.inner-cut"), WMOP_SUBTRACT}}) ||
        add_union(w, c("shape"),
                  {{c("profile.outer"), WMOP_UNION}, {prefix + ".tire.outer.c", WMOP_SUBTRACT}}))
        return 1;
    return build_tread_grooves(w, prefix, tread.pattern_count, tread, 2.0 * x, y0, R);
}

// The curved tread band: the crown torus at the full radius with two side tori to the tread start.
int build_curved_tread(GeneratedObjectWriter &w, const std::string &prefix, const ProfileConic &shoulder,
                       double p0, double p1, double p2, double R, const TreadSettings &tread)
{
    const double y0 = R - p2, t = R - p1;
    double x = 0;
    if (!tread_start_on_sidewall(shoulder, y0, x))
        return failure(w, "failed to locate tread start on sidewall conic");
    // The three flags are tested in the order of the fitting steps, so the message names the first
    // one that failed. The profile ellipse arrives already converted; only the side conic is
    // converted here.
    const CurvedTreadConics ct = fit_curved_tread_conics(p0, p1, p2, R, x, y0);
    if (!ct.profile_ok)
        return failure(w, "failed to solve curved tread profile conic");
    if (!ct.slope_ok)
        return failure(w, "failed to convert curved tread profile conic to ETO parameters");
    if (!ct.side_ok)
        return failure(w, "failed to solve curved tread side conic");
    const ProfileEllipse ep = ct.profile_ellipse, es = conic_to_ellipse(ct.side);
    if (!es.ok)
        return failure(w, "failed to convert curved tread side conic to ETO parameters");
    const std::string base = prefix + ".tread";
    auto s = [&](const char *part) { return object_name(base, part, ".s"); };
    // The factor 1.01 carries the clips slightly past the semi-major vector's axial part. With
    // ep.ux = 100 and hw = 90, ux is 101: the left clip runs from -101 to -90, the right one from
    // 101 back to 90.
    const double hw = p0 / 2.0, ux = 1.01 * ep.ux;
    if (add_eto(w, s("profile.outer"), ep, false) || add_eto(w, s("profile.side-left"), es, false) ||
        add_eto(w, s("profile.side-right"), es, true) || add_rcc_y(w, s("profile.clip-left"), -ux, ux - hw, t) ||
        add_rcc_y(w, s("profile.clip-right"), ux, hw - ux, t) ||
        add_rcc_y(w, s("profile.inner-cut"), -x, 2.0 * x, y0))
        return 1;
    // The clips are subtracted before the side tori are joined, so they shorten the crown torus
    // alone and leave the sides whole.
    const std::string prem = object_name(base, "profile.prem", ".c");
    if (add_union(w, prem,
                  {{s("profile.outer"), WMOP_UNION}, {s("profile.clip-left"), WMOP_SUBTRACT},
                   {s("profile.clip-right"), WMOP_SUBTRACT}, {s("profile.side-left"), WMOP_UNION},
                   {s("profile.side-right"), WMOP_UNION}, {s("profile.inner-cut"), WMOP_SUBTRACT}}) ||
        add_union(w, object_name(base, "shape", ".c"),
                  {{prem, WMOP_UNION}, {prefix + ".tire.outer.c", WMOP_SUBTRACT}}))
        return 1;
    return build_tread_grooves(w, prefix, tread.pattern_count, tread, 2.0 * x, y0, R);
}

} // namespace

// Used for both the outer body and the inner cut, with base keeping the two sets of names apart.
// The lengths do not come in profile order, and being doubles they can be swapped without a
// compile error. True means failure.
bool build_body_surface(GeneratedObjectWriter &w, const std::string &base, const ProfileEllipse &crown,
                        const ProfileEllipse &shoulder, const ProfileEllipse &lower, double p5, double p1,
                        double p0, double p6, double p7, double width, double p4)
{
    auto s = [&](const char *part) { return object_name(base, part, ".s"); };
    auto c = [&](const char *part) { return object_name(base, part, ".c"); };
    // Half the difference between tread and hub width, with a sign: p0 = 200 and p6 = 180 give 10,
    // p0 = 180 and p6 = 200 give -10.
    const double f = (p0 - p6) / 2.0, ux = crown.ux;
    // Every write is issued; after a failure the writer refuses the rest.
    add_eto(w, s("surface.tread"), crown, false);
    add_eto(w, s("surface.upper-left"), shoulder, false);
    add_eto(w, s("surface.lower"), lower, false);
    add_eto(w, s("surface.upper-right"), shoulder, true);
    add_rcc_y(w, s("clip.top"), -1.01 * ux, 2.02 * ux, p5 - p1);
    add_rcc_y(w, s("clip.inner"), -0.55 * width, 1.1 * width, p7);
    add_rcc_y(w, s("clip.sidewall"), -0.55 * width, 1.1 * width, p4);
    add_rcc_y(w, s("core"), -p0 / 2.0, p0, p5 - p1);
    // When both widths agree the cones would have no height. The same flag guards writing them and
    // listing them, so the body never names a cone that was not written.
    const bool cones = std::fabs(f) >= 1e-77;
    if (cones) {
        add_cone_y(w, s("transition.left"), -p0 / 2.0, 1.0, f, p5 - p1, p7);
        add_cone_y(w, s("transition.right"), p0 / 2.0, -1.0, f, p5 - p1, p7);
    }
    zu_list body;
    ZU_LIST_INIT(&body);
    mk_addmember(s("core").c_str(), &body, nullptr, WMOP_UNION);
    if (cones) {
        // A tread wider than the hub has the cones cut out of the core's ends. A narrower one has
        // them added beyond the ends, since the negative f makes them run outwards to the hub
        // width.
        const int op = f > 0 ? WMOP_SUBTRACT : WMOP_UNION;
        mk_addmember(s("transition.left").c_str(), &body, nullptr, op);
        mk_addmember(s("transition.right").c_str(), &body, nullptr, op);
    }
    // Subtracted last, so the rim opening of radius p7 goes through the core and any cones added
    // to it.
    mk_addmember(s("clip.inner").c_str(), &body, nullptr, WMOP_SUBTRACT);
    w.add_comb(c("body"), &body, 0, nullptr, nullptr, nullptr, 0);
    add_union(w, c("tread-band"), {{s("surface.tread"), WMOP_UNION}, {s("clip.top"), WMOP_SUBTRACT}});
    // The clip is listed after each side, so both lose what lies within radius p4. The lower sides
    // below are intersected with that same cylinder, which makes p4 the seam between the two.
    add_union(w, c("upper-sides"),
              {{s("surface.upper-left"), WMOP_UNION}, {s("clip.sidewall"), WMOP_SUBTRACT},
               {s("surface.upper-right"), WMOP_UNION}, {s("clip.sidewall"), WMOP_SUBTRACT}});
    add_union(w, c("lower-side-shapes"), {{s("surface.lower"), WMOP_UNION}, {s("clip.sidewall"), WMOP_INTERSECT}});
    add_union(w, c("lower-sides"), {{c("lower-side-shapes"), WMOP_UNION}, {s("clip.inner"), WMOP_SUBTRACT}});
    // The empty part name yields base.c, the name by which the tread shape, the tire region and
    // the air refer to the finished surface.
    add_union(w, c(""),
              {{c("tread-band"), WMOP_UNION}, {c("upper-sides"), WMOP_UNION}, {c("lower-sides"), WMOP_UNION},
               {c("body"), WMOP_UNION}});
    // The writer's flag covers all the calls above, whose own results are not looked at.
    return w.failed();
}

int write_tire_region(GeneratedObjectWriter &w, const std::string &prefix, bool has_tread)
{
    zu_list head;
    ZU_LIST_INIT(&head);
    mk_addmember((prefix + ".tire.outer.c").c_str(), &head, nullptr, WMOP_UNION);
    mk_addmember((prefix + ".tire.inner-cut.c").c_str(), &head, nullptr, WMOP_SUBTRACT);
    // The tread is joined after the inner cut is subtracted. The flag must be true only if the
    // tread combination has been written, as it is referred to by name.
    if (has_tread)
        mk_addmember((prefix + ".tread.c").c_str(), &head, nullptr, WMOP_UNION);
    const unsigned char rgb[3] = {40, 40, 40};
    return w.add_comb(prefix + ".tire.r", &head, 1, "plastic", "di=.8 sp=.2", rgb, 0);
}

int build_tire_body(GeneratedObjectWriter &w, const std::string &prefix, double p0, double p1, double p2,
                    double width, double p4, double R, double p6, double p7, double thickness,
                    const TreadSettings &tread)
{
    // With a tread the body is made smaller by the tread depth and the band fills it up to R: R =
    // 316 and a depth of 8 give 308. Without one the body itself reaches R.
    const double p5 = tread.shape != 0 ? R - tread.depth_mm : R;
    const BodyConics outer = fit_body_conics({p0, p1, p2, width, p4, p5, p6, p7});
    if (!outer.ok)
        return failure(w, "failed to solve outer tire surface conics");
    ProfileEllipse e[3];
    if (!convert_all(outer, e))
        return failure(w, "failed to convert outer tire conics to ETO parameters");
    if (build_body_surface(w, prefix + ".tire.outer", e[0], e[1], e[2], p5, p1, p0, p6, p7, width, p4))
        return 1;
    int status = 0;
    // The tread needs the outer shoulder conic to find its start and subtracts the outer body, so
    // it can come only after both exist.
    if (tread.shape == 2)
        status = build_squared_tread(w, prefix, outer.shoulder, p0, p1, p2, R, tread);
    else if (tread.shape == 1)
        status = build_curved_tread(w, prefix, outer.shoulder, p0, p1, p2, R, tread);
    if (status)
        return status;

    // The crown radius drops by one wall, while crown height and tread width shrink in proportion.
    // With p5 = 300, t = 10, p1 = 30, width = 200 and p0 = 160, q5 is 290, q1 is 29 and q0 is
    // 160·180/200 = 144. Section and hub width lose both walls; p2, p4 and p7 stay as they are.
    const double t = thickness, q5 = p5 - t, q1 = p1 * (p5 - t) / p5, q0 = p0 * (width - 2.0 * t) / width;
    const BodyConics inner = fit_body_conics({q0, q1, p2, width - 2.0 * t, p4, q5, p6 - 2.0 * t, p7});
    if (!inner.ok)
        return failure(w, "failed to solve inner tire cut surface conics");
    // The array is reused, which works because the outer ellipses have already been written; the
    // tread builders take the shoulder conic rather than these.
    if (!convert_all(inner, e))
        return failure(w, "failed to convert inner tire cut conics to ETO parameters");
    if (build_body_surface(w, prefix + ".tire.inner-cut", e[0], e[1], e[2], q5, q1, q0, p6 - 2.0 * t, p7,
                           width - 2.0 * t, p4))
        return 1;
    return write_tire_region(w, prefix, tread.shape != 0);
}

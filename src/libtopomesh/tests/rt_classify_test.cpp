// Points classified against shells by the hits of one ray from the point.
#include <gtest/gtest.h>
#include <math.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_rt.h>
#include <zn/vmath.h>

#include <string>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

namespace {

using nmgtest::LogCapture;

// The direction is scaled to unit length so that distances along the ray are model distances;
// (0.3, -0.2, 1) has length about 1.063 and is divided by it. `dir` must not be the zero vector.
struct xray make_ray(const point_t pt, const vect_t dir) {
    struct xray r = {};
    r.magic = RT_RAY_MAGIC;
    VMOVE(r.r_pt, pt);
    VMOVE(r.r_dir, dir);
    VUNITIZE(r.r_dir);
    return r;
}

TEST(NmgClassRayVsShell, PointsAgainstTheUnitBox) {
    struct Case {
        const char *name;
        point_t pt;
        vect_t dir;
        int in_out_only;
        int want;
    };
    // Both on-face rows want the same class, although the first ray runs into the box against the
    // outward normal and the second runs out along it.
    const Case cases[] = {
        {"inside", {0.5, 0.3, 0.4}, {1, 0, 0}, 0, NMG_CLASS_AinB},
        {"inside, in/out only", {0.5, 0.3, 0.4}, {0, 1, 0}, 1, NMG_CLASS_AinB},
        {"outside beyond +x", {2, 0.3, 0.4}, {1, 0, 0}, 0, NMG_CLASS_AoutB},
        {"outside before -x", {-2, 0.3, 0.4}, {1, 0, 0}, 0, NMG_CLASS_AoutB},
        {"outside, ray missing", {5, 5, 5}, {1, 0, 0}, 0, NMG_CLASS_AoutB},
        {"on the -x face", {0, 0.3, 0.4}, {1, 0, 0}, 0, NMG_CLASS_AonBanti},
        {"on the +z face, slanted ray", {0.4, 0.6, 1}, {0.2, 0.1, 1}, 0, NMG_CLASS_AonBanti},
        {"inside, slanted ray", {0.4, 0.6, 0.5}, {0.3, -0.2, 1}, 0, NMG_CLASS_AinB},
    };
    nmgfix::Box box;
    const zn_tol tol = nmgfix::std_tol();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh ray because the call may rewrite the direction it is given, as
        // TinyDirectionComponentsBecomeZero shows.
        struct xray r = make_ray(c.pt, c.dir);
        EXPECT_EQ(nmg_class_ray_vs_shell(&r, box.s, c.in_out_only, nullptr, &tol), c.want);
    }
}

TEST(NmgClassRayVsShell, MissLogsNothingOnEitherSide) {
    nmgfix::Box box;
    const zn_tol tol = nmgfix::std_tol();
    const point_t pt = {5, 5, 5};
    const vect_t dir = {1, 0, 0};
    struct xray r = make_ray(pt, dir);
    // The capture starts once the box and ray exist, so the text searched comes from the call
    // alone. The debug bit is needed, since a miss is otherwise silent.
    LogCapture log(NMG_DEBUG_CLASSIFY);
    EXPECT_EQ(nmg_class_ray_vs_shell(&r, box.s, 0, nullptr, &tol), NMG_CLASS_AoutB);
    const std::string &t = log.text();
    EXPECT_NE(t.find("nmg_class_ray_vs_shell(pt(5 5 5), dir(1 0 0))\n"), std::string::npos);
    EXPECT_NE(t.find("minus guessing\nNothing in the minus direction\n"), std::string::npos);
    EXPECT_NE(t.find("plus guessing\nNothing in the plus direction\n"), std::string::npos);
    EXPECT_NE(t.find("nmg_class_ray_vs_shell() returns onAoutB(3)\n"), std::string::npos);
}

TEST(NmgClassRayVsShell, SilentWithoutDebugBits) {
    nmgfix::Box box;
    const zn_tol tol = nmgfix::std_tol();
    const point_t pt = {0.5, 0.5, 0.5};
    const vect_t dir = {0.3, 0.1, 1};
    struct xray r = make_ray(pt, dir);
    LogCapture log;
    EXPECT_EQ(nmg_class_ray_vs_shell(&r, box.s, 0, nullptr, &tol), NMG_CLASS_AinB);
    EXPECT_EQ(log.text(), "");
}

// The unit direction (1, 0, 0) from x = 0 meets the box at distance 0 and again at distance 1.
TEST(NmgClassRayVsShell, InOutOnlyIgnoresHitsAtThePoint) {
    // On the -x face with in_out_only: the hit at the point is passed over on both sides, so the
    // minus side sees nothing (outside) and the plus side the exit (inside): the sides disagree,
    // which is logged whatever the debug bits.
    nmgfix::Box box;
    const zn_tol tol = nmgfix::std_tol();
    const point_t pt = {0, 0.3, 0.4};
    const vect_t dir = {1, 0, 0};
    struct xray r = make_ray(pt, dir);
    LogCapture log;
    // The same point and ray with the flag at 0 give NMG_CLASS_AonBanti in the table above. Here
    // the hit at distance 0 no longer counts, and two sides that disagree must end as unknown, not
    // as a guess.
    EXPECT_EQ(nmg_class_ray_vs_shell(&r, box.s, 1, nullptr, &tol), NMG_CLASS_Unknown);
    EXPECT_EQ(log.text(), "minus_class = (onAoutB)\nplus_class = (onAinB)\n");
}

TEST(NmgClassRayVsShell, TiedHitsBehindThePointGiveUnknown) {
    // Behind the point the ray leaves the box through the corner edge at y = z = 1, where both
    // faces at the edge and the edge itself are hit at one distance: the minus side gives up.
    nmgfix::Box box;
    const zn_tol tol = nmgfix::std_tol();
    // On the line y = z the edge at y = z = 1 is sqrt(2), about 1.414, behind the point, and the
    // edge at y = z = 0 is twice as far. Nothing lies ahead.
    const point_t pt = {0.5, 2, 2};
    const vect_t dir = {0, 1, 1};
    struct xray r = make_ray(pt, dir);
    LogCapture log(NMG_DEBUG_CLASSIFY);
    EXPECT_EQ(nmg_class_ray_vs_shell(&r, box.s, 1, nullptr, &tol), NMG_CLASS_Unknown);
    EXPECT_NE(log.text().find("Contemplating Hari Kari\n"), std::string::npos);
    // The first number stands for the minus side, which gave up, and the second for the plus side,
    // which did not.
    EXPECT_NE(log.text().find("hari_kari = 1, 0\n"), std::string::npos);
}

TEST(NmgClassRayVsShell, TinyDirectionComponentsBecomeZero) {
    nmgfix::Box box;
    const zn_tol tol = nmgfix::std_tol();
    // Built by hand so that the components reach the call exactly as written. The call stores the
    // zeros in the caller's ray, so the checks below read `r` itself and compare exactly.
    struct xray r = {};
    r.magic = RT_RAY_MAGIC;
    VSET(r.r_pt, 0.5, 0.3, 0.4);
    VSET(r.r_dir, 1e-40, -1e-40, 1);
    EXPECT_EQ(nmg_class_ray_vs_shell(&r, box.s, 0, nullptr, &tol), NMG_CLASS_AinB);
    EXPECT_EQ(r.r_dir[0], 0.0);
    EXPECT_EQ(r.r_dir[1], 0.0);
    EXPECT_EQ(r.r_dir[2], 1.0);
}

TEST(NmgClassRayVsShell, LeavesNoSpareRecords) {
    nmgfix::Box box;
    const zn_tol tol = nmgfix::std_tol();
    const point_t pt = {0.5, 0.3, 0.4};
    const vect_t dir = {1, 0, 0};
    struct xray r = make_ray(pt, dir);
    nmg_class_ray_vs_shell(&r, box.s, 0, nullptr, &tol);
    // The list starts zero-filled in a thread, so its length is asked for only after the call. A
    // length of 0 means the records used for the ray were not left behind as spares.
    EXPECT_EQ(zu_list_len(&re_nmgfree), 0);
}

TEST(NmgClassRayVsShellDeathTest, WrongToleranceMagicIsFatal) {
    nmgfix::Box box;
    zn_tol tol = nmgfix::std_tol();
    // The rest of the tolerance stays valid, so the magic alone must stop the process.
    tol.magic = 0;
    const point_t pt = {0.5, 0.3, 0.4};
    const vect_t dir = {1, 0, 0};
    struct xray r = make_ray(pt, dir);
    EXPECT_DEATH(nmg_class_ray_vs_shell(&r, box.s, 0, nullptr, &tol), "zn_tol");
}

}  // namespace

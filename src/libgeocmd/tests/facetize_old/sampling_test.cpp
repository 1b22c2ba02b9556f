// facetize_old's sampling methods through the command: continuation polygonization and Poisson
// reconstruction, their refusals and their reasons.

#include <geocmd/defines.h>

#include <cmath>
#include <string>
#include <vector>

#include "facetize_old_fixture.h"

namespace geocmd_test {
namespace {

// Runs the facetize_old command on small objects and judges it by its status, its log text and the
// object it leaves in the database. SetUp adds box "b", which the continuation tests mesh, while
// the Poisson tests bring their own cloud or sphere. LogCapture has to exist before the run whose
// messages are examined. Results go under names that start with "out", so the refusal tests can
// ask afterwards whether anything was written.
class FacetizeOldSampling : public FacetizeOldTest {
  protected:
    void SetUp() override {
        FacetizeOldTest::SetUp();
        box("b", 0, 10);
    }
    // A cloud of points with outward normals on a sphere of radius r about the origin.
    void sphere_cloud(const char *name, double r, int n) {
        std::vector<double> xyz, nrm;
        // The golden angle, about 2.4 radians or 137.5 degrees. Turning by it from one point to
        // the next keeps the points from lining up along meridians.
        const double golden = M_PI * (3.0 - std::sqrt(5.0));
        for (int i = 0; i < n; i++) {
            // Equal steps in z cover equal areas of a sphere, so the cloud is even. The half step
            // keeps clear of the poles: with n = 3000, z runs from 0.99967 down to -0.99967 and
            // rho stays above zero.
            const double z = 1.0 - 2.0 * (i + 0.5) / n, rho = std::sqrt(1.0 - z * z),
                         t = golden * i;
            const double d[3] = {rho * std::cos(t), rho * std::sin(t), z};
            // As rho squared plus z squared is 1, d is a unit vector: it is the normal as it
            // stands and the position once scaled by r.
            for (double c : d) {
                xyz.push_back(r * c);
                nrm.push_back(c);
            }
        }
        ASSERT_EQ(mk_pnts(wdb(), name, 4, size_t(n), xyz.data(), nullptr, nullptr, nrm.data(), 0),
                  0);
    }
};

TEST_F(FacetizeOldSampling, ContinuationAtAGivenFeatureSize) {
    LogCapture log;
    ASSERT_EQ(run({"facetize_old", "--CM", "--feature-size", "2", "b", "out"}), GED_OK)
        << log.text();
    EXPECT_NE(log.text().find("CM: decimation succeeded, final BoT has "), std::string::npos)
        << log.text();
    BotInfo bi = bot_info("out");
    ASSERT_TRUE(bi.ok);
    EXPECT_EQ(bi.solid_errors, 0);
    // A sampled mesh only approximates the box of 10 x 10 x 10, so a volume from 900 to 1100
    // passes.
    EXPECT_NEAR(bi.volume, 1000.0, 100.0);
    // With -n the same mesh is written as an NMG object.
    ASSERT_EQ(run({"facetize_old", "--CM", "-n", "--feature-size", "2", "b", "outn"}), GED_OK);
    EXPECT_EQ(type_of("outn"), ID_NMG);
}

TEST_F(FacetizeOldSampling, PoissonFromACloudsOwnPoints) {
    sphere_cloud("cl", 10, 3000);
    LogCapture log;
    ASSERT_EQ(run({"facetize_old", "--SPSR", "-d", "6", "cl", "out"}), GED_OK) << log.text();
    EXPECT_NE(log.text().find("SPSR: decimation succeeded, final BoT has "), std::string::npos)
        << log.text();
    BotInfo bi = bot_info("out");
    ASSERT_TRUE(bi.ok);
    EXPECT_EQ(bi.solid_errors, 0);
    EXPECT_NEAR(bi.volume, kSphereVolume, 0.1 * kSphereVolume);
    // The boolean methods refuse the cloud: the default run stops at the solidity check.
    log.clear();
    EXPECT_EQ(run({"facetize_old", "cl", "out2"}), GED_ERROR);
    EXPECT_NE(log.text().find("Facetization aborted: non-solid objects in specified tree(s).\n"),
              std::string::npos);
}

TEST_F(FacetizeOldSampling, PoissonOfAPrimitiveRemovesItsTemporaryCheck) {
    // A name like the check's temporary object is taken: the check numbers its own and removes it.
    sphere("s", 10);
    box("out.tmp", 40, 41);
    LogCapture log;
    // The status is not asserted, because the two checks on names must hold whether or not the
    // reconstruction succeeds.
    run({"facetize_old", "--SPSR", "-d", "6", "--max-pnts", "20000", "s", "out"});
    // Still an ARB8, so the user's box was neither overwritten nor deleted.
    EXPECT_EQ(type_of("out.tmp"), ID_ARB8);
    EXPECT_FALSE(exists("out.tmp-1")) << log.text();
}

TEST_F(FacetizeOldSampling, UnsupportedInputsGiveTheirReasons) {
    const double v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const int faces[] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    const double thick[] = {1, 1, 1, 1};
    ASSERT_EQ(
        mk_bot(wdb(), "plate", RT_BOT_PLATE, RT_BOT_UNORIENTED, 0, 4, 4, v, faces, thick, nullptr),
        0);
    // Here the plate sits inside a union with a solid box, so the refusal has to come from looking
    // into the tree.
    comb("hasplate", {{"b", 'u'}, {"plate", 'u'}});
    const vect_t up = {0, 0, 1};
    ASSERT_EQ(mk_half(wdb(), "h", up, 5.0), 0);
    struct Case {
        const char *name;
        std::vector<const char *> words;
        const char *reason;
    };
    const std::vector<Case> cases = {
        {"continuation of a half-space",
         {"facetize_old", "--CM", "h", "out"},
         "CM: unknown failure\n"},
        {"Poisson of a half-space",
         {"facetize_old", "--SPSR", "h", "out"},
         "SPSR: unknown failure\n"},
        {"continuation over a plate-mode BoT",
         {"facetize_old", "--CM", "hasplate", "out"},
         "CM: unknown failure\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // The cases can share the output name because each one must leave it unused.
        EXPECT_EQ(run(c.words), GED_ERROR);
        EXPECT_NE(log.text().find(c.reason), std::string::npos) << log.text();
        EXPECT_FALSE(exists("out"));
    }
    // Several inputs are beyond the sampling methods.
    LogCapture log;
    box("b2", 20, 30);
    // The last word is the output, so b and b2 are two inputs. Both methods are requested in one
    // run, and the one log must hold a refusal for each.
    EXPECT_EQ(run({"facetize_old", "-v", "--CM", "--SPSR", "b", "b2", "out"}), GED_ERROR);
    EXPECT_NE(
        log.text().find(
            "Continuation mode (currently) only supports one existing object at a time as input - "
            "not attempting.\n"),
        std::string::npos)
        << log.text();
    EXPECT_NE(
        log.text().find(
            "Screened Poisson mode (currently) only supports one existing object at a time as "
            "input - not attempting.\n"),
        std::string::npos);
}

}  // namespace
}  // namespace geocmd_test

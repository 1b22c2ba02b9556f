// Pullback of curves onto surfaces and the repair of chains of pulled-back curves.
#include <gtest/gtest.h>
#include <nurbsolid/pullback.h>

#include <cmath>
#include <list>
#include <memory>

#include "pullback_fixtures.h"

namespace {

// Pulls curves back to (u, v) samples on a plane, a cylinder and a cone, then runs chains of such
// samples through check_pullback_data. Samples come from pullback_samples or are written by hand
// through record, which lets a test place them exactly on a seam or an apex. The check edits the
// chain in place, so the tests read the results from the same list and release it with free_chain.
const double kTwoPi = 2.0 * ON_PI;

// Lets a unique_ptr release a record through pbc_data_free instead of a plain delete.
struct PbcFree {
    void operator()(pbc_data *d) const { pbc_data_free(d); }
};
using PbcPtr = std::unique_ptr<pbc_data, PbcFree>;

// A record of hand-made samples on the surface, one segment.
pbc_data *record(const ON_Surface *surf, const ON_Curve *curve, std::initializer_list<ON_2dPoint> pts) {
    auto *seg = new ON_2dPointArray();
    for (const ON_2dPoint &p : pts) seg->Append(p);
    // Tolerance, flatness and the next to last number are zero. The list and its segment are on
    // the heap because the record outlives this call and ends in pbc_data_free.
    return new pbc_data{0, 0, curve, surf, 0, new std::list<ON_2dPointArray *>{seg}};
}

void free_chain(std::list<pbc_data *> &chain) {
    for (pbc_data *d : chain) pbc_data_free(d);
    // Clearing drops the freed pointers, so a test can fill the same list again.
    chain.clear();
}

TEST(PullbackTest, LineOverThePatch) {
    ON_PlaneSurface patch;
    ON_LineCurve line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 0));
    PbcPtr data(pullback_samples(&patch, &line, 0.1, 0.2, 1e-9, 1));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->tolerance, 0.1);
    EXPECT_EQ(data->flatness, 0.2);
    EXPECT_EQ(data->flag, 0);
    ASSERT_EQ(data->segments->size(), 1u);
    const ON_2dPointArray &seg = *data->segments->front();
    // 19 samples make 18 equal steps, hence the i / 18 below. The middle half of the line further
    // down also gives 19, so the count does not shrink with the interval.
    ASSERT_EQ(seg.Count(), 19);
    for (int i = 0; i < 19; ++i) {
        EXPECT_NEAR(seg[i].x, i / 18.0, 1e-9);
        EXPECT_NEAR(seg[i].y, i / 18.0, 1e-9);
    }
    EXPECT_EQ(pullback_samples(nullptr, &line, 0, 0, 1e-9, 1), nullptr);

    // A cubic gets three times its degree per span, over the part asked for.
    ON_NurbsCurve cubic;
    ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)).GetNurbForm(cubic);
    cubic.IncreaseDegree(3);
    std::unique_ptr<ON_2dPointArray> part(pullback_span_samples(data.get(), 0.25, 0.75, 1e-9, 1));
    EXPECT_EQ(part->Count(), 19);
    // This record lives on the stack with no segment list, since the samples come back as a
    // separate array. It must not go to pbc_data_free.
    pbc_data cubic_rec{0, 0, &cubic, &patch, 0, nullptr};
    std::unique_ptr<ON_2dPointArray> cs(pullback_span_samples(&cubic_rec, 0.0, 1.0, 1e-9, 1));
    // Three times degree 3 is 9 steps, so 10 samples.
    EXPECT_EQ(cs->Count(), 10);
}

TEST(PullbackTest, CircleAroundTheCylinderStartsAndEndsOnTheSeam) {
    const ON_RevSurface cyl = ns_test::make_cylinder();
    // The plane's x axis is turned by 1 radian, so the circle starts at u = 1, away from the seam.
    // The samples must still run from u = 0 to 2pi, which means they start at the seam crossing
    // and not at the curve's own start.
    const ON_Plane plane(ON_3dPoint(0, 0, 0.5), ON_3dVector(std::cos(1.0), std::sin(1.0), 0),
                         ON_3dVector(-std::sin(1.0), std::cos(1.0), 0));
    ON_NurbsCurve circle;
    ON_Circle(plane, 1.0).GetNurbForm(circle);
    ASSERT_TRUE(circle.IsClosed());
    PbcPtr data(pullback_samples(&cyl, &circle, 0, 0, 1e-9, 1));
    ASSERT_TRUE(data);
    ASSERT_EQ(data->segments->size(), 1u);
    const ON_2dPointArray &seg = *data->segments->front();
    ASSERT_GT(seg.Count(), 10);
    EXPECT_NEAR(seg[0].x, 0.0, 1e-9);
    EXPECT_NEAR(seg[seg.Count() - 1].x, kTwoPi, 1e-9);
    for (int i = 0; i < seg.Count(); ++i) EXPECT_NEAR(seg[i].y, 0.5, 1e-9);
    for (int i = 1; i < seg.Count(); ++i) EXPECT_GT(seg[i].x, seg[i - 1].x - 1e-12) << i;

    // The chain holds raw pointers, so ownership leaves the unique_ptr here and free_chain takes
    // over.
    std::list<pbc_data *> chain{data.release()};
    EXPECT_TRUE(check_pullback_data(chain));
    ASSERT_EQ(chain.size(), 1u);
    const ON_2dPointArray &fixed = *chain.front()->segments->front();
    for (int i = 1; i < fixed.Count(); ++i) {
        EXPECT_GE(fixed[i].DistanceTo(fixed[i - 1]), 1e-9);
        EXPECT_LE(std::fabs(fixed[i].x - fixed[i - 1].x), ON_PI);
    }
    free_chain(chain);
}

TEST(PullbackTest, ChainRepairs) {
    std::list<pbc_data *> empty;
    EXPECT_FALSE(check_pullback_data(empty));

    // Samples on the cone's apex side take the u of their regular neighbour.
    const ON_RevSurface cone = ns_test::make_cone();
    // The cone's profile starts at the apex, so the lower end of v is the apex side, where every u
    // gives the same point.
    const double v0 = cone.Domain(1)[0];
    // In the first record v0 + 0.0005 is near enough to snap to v0, and u comes from the sample
    // before it, 1.0 and not 1.4. The second record opens on the apex, so its u comes from the
    // sample after it, 1.5, and not from the previous record's 1.4.
    std::list<pbc_data *> chain{record(&cone, nullptr, {{1.0, 0.5}, {1.2, v0 + 0.0005}, {1.4, 0.5}}),
                                record(&cone, nullptr, {{2.0, v0}, {1.5, 0.5}})};
    testing::internal::CaptureStderr();
    ASSERT_TRUE(check_pullback_data(chain));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(chain.size(), 2u);
    const ON_2dPointArray &a = *chain.front()->segments->front();
    EXPECT_EQ(a[1], ON_2dPoint(1.0, v0));
    const ON_2dPointArray &b = *chain.back()->segments->front();
    EXPECT_EQ(b[0], ON_2dPoint(1.5, v0));
    free_chain(chain);

    // Duplicates go, and so do records left without samples.
    ON_PlaneSurface patch;
    // The first two samples are 1e-12 apart and merge, leaving two of three. The empty record
    // leaves the chain.
    chain = {record(&patch, nullptr, {{0.1, 0.1}, {0.1, 0.1 + 1e-12}, {0.5, 0.5}}), record(&patch, nullptr, {})};
    ASSERT_TRUE(check_pullback_data(chain));
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain.front()->segments->front()->Count(), 2);
    free_chain(chain);

    // No surface on the first record.
    chain = {record(nullptr, nullptr, {{0.1, 0.1}})};
    EXPECT_FALSE(check_pullback_data(chain));
    // A refused chain still holds its record, so the caller frees it.
    free_chain(chain);
}

TEST(PullbackTest, SeamEdgeUsedTwiceMovesByAPeriod) {
    const ON_RevSurface cyl = ns_test::make_cylinder();
    ON_LineCurve seam(ON_3dPoint(1, 0, 0), ON_3dPoint(1, 0, 1));
    ON_LineCurve other(ON_3dPoint(1, 0, 1), ON_3dPoint(0, 1, 1));
    // The chain comes in along v = 1, goes down the seam in two records and leaves along v = 0.
    // Both seam records point to the same curve, and u = 0 and u = 2pi are the same line on the
    // cylinder, so either value would fit the seam.
    std::list<pbc_data *> chain{record(&cyl, &other, {{ON_PI / 2, 1.0}, {0.3, 1.0}}),
                                record(&cyl, &seam, {{0.0, 1.0}, {0.0, 0.5}}),
                                record(&cyl, &seam, {{0.0, 0.5}, {0.0, 0.0}}),
                                record(&cyl, &other, {{0.3, 0.0}, {ON_PI / 2, 0.0}})};
    testing::internal::CaptureStderr();
    ASSERT_TRUE(check_pullback_data(chain));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Consecutive seam usage\n"), std::string::npos);
    // Afterwards every step stays within half a period.
    const ON_2dPoint *prev = nullptr;
    // prev is carried across segments and records, so the joints between records are held to the
    // half period as well, not just the steps inside one.
    for (pbc_data *d : chain)
        for (ON_2dPointArray *seg : *d->segments)
            for (int i = 0; i < seg->Count(); ++i) {
                if (prev) {
                    EXPECT_LE(std::fabs((*seg)[i].x - prev->x), ON_PI);
                }
                prev = &(*seg)[i];
            }
    free_chain(chain);
}

}  // namespace

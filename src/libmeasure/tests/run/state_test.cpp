// The analysis state: defaults, setters and the result calls over hand-filled sums.

#include <gtest/gtest.h>
#include <math.h>
#include <measure/analyze.h>
#include <string.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

namespace {

TEST(AnalysisState, Defaults) {
    current_state *s = analyze_current_state_init();
    EXPECT_EQ(s->num_views, 3);
    // A tolerance of -1 stands for not set, which is told apart from a tolerance of 0.
    EXPECT_EQ(s->volume_tolerance, -1);
    EXPECT_EQ(s->mass_tolerance, -1);
    EXPECT_EQ(s->surf_area_tolerance, -1);
    EXPECT_EQ(s->azimuth, 35);
    EXPECT_EQ(s->elevation, 25);
    EXPECT_EQ(s->grid_spacing, 50);
    EXPECT_EQ(s->grid_spacing_limit, 0.5);
    EXPECT_EQ(s->grid_ratio, 1);
    EXPECT_EQ(s->aspect, 1);
    EXPECT_EQ(s->samples_per_model_axis, 2);
    EXPECT_EQ(s->use_air, 1);
    EXPECT_EQ(s->required_number_hits, 1u);
    EXPECT_EQ(s->ncpu, zu_avail_cpus());
    EXPECT_EQ(s->use_single_grid, 0);
    // Choosing an angle has a side effect: it also switches the state to a single grid.
    analyze_set_azimuth(s, 10);
    EXPECT_EQ(s->use_single_grid, 1);
    // The sizes come in as floating point and are stored as whole cells by dropping the fraction,
    // so 12.9 becomes 12 and not 13.
    analyze_set_grid_size(s, 12.9, 7.2);
    EXPECT_EQ(s->grid_width, 12u);
    EXPECT_EQ(s->grid_height, 7u);
    EXPECT_EQ(s->use_grid_size, 1);
    analyze_free_current_state(s);
    // Freeing a null state is allowed and does nothing.
    analyze_free_current_state(nullptr);
}

// A state with one object and one region over three views, its sums filled by the tests.
class Results : public ::testing::Test {
  protected:
    // Builds by hand the tables that a run would leave behind, so the result calls can be checked
    // without tracing rays. Every table has three entries to match the default num_views of 3, and
    // starts at zero.
    void SetUp() override {
        s_ = analyze_current_state_init();
        s_->num_objects = 1;
        s_->objects = alloc<per_object_data>(1);
        obj_ = &s_->objects[0];
        obj_->o_name = "obj";
        obj_->o_len = alloc<double>(3);
        obj_->o_lenDensity = alloc<double>(3);
        obj_->o_volume = alloc<double>(3);
        obj_->o_mass = alloc<double>(3);
        obj_->o_area = alloc<double>(3);
        obj_->o_surf_area = alloc<double>(3);
        obj_->o_lenTorque = alloc<vect_t>(3);
        obj_->o_moi = alloc<vect_t>(3);
        obj_->o_poi = alloc<vect_t>(3);
        s_->num_regions = 1;
        s_->regions = alloc<per_region_data>(1);
        reg_ = &s_->regions[0];
        // The region's name is a heap copy, six characters and the terminator in 8 bytes, while
        // the object's name above is a literal that must not be freed.
        reg_->r_name = static_cast<char *>(zu_malloc(8, "test"));
        strcpy(reg_->r_name, "/obj/r");
        reg_->r_lenDensity = alloc<double>(3);
        reg_->r_len = alloc<double>(3);
        reg_->r_mass = alloc<double>(3);
        reg_->r_volume = alloc<double>(3);
        reg_->r_area = alloc<double>(3);
        reg_->r_surf_area = alloc<double>(3);
        s_->m_lenDensity = alloc<double>(3);
        s_->m_len = alloc<double>(3);
        s_->m_shots = alloc<size_t>(3);
        s_->m_lenTorque = alloc<vect_t>(3);
        s_->m_moi = alloc<vect_t>(3);
        s_->m_poi = alloc<vect_t>(3);
        s_->area = alloc<double>(3);
        // With an area of 100 and 10 shots, each shot stands for an area of 10 in every view. A
        // length sum of 10 therefore means a volume of 100.
        for (int v = 0; v < 3; v++) {
            s_->area[v] = 100;
            s_->m_shots[v] = 10;
        }
    }
    // The state owns all the tables by now, so the tests must not free them themselves.
    void TearDown() override { analyze_free_current_state(s_); }
    template <typename T>
    T *alloc(int n) {
        return static_cast<T *>(zu_calloc((size_t)n, sizeof(T), "analysis tables"));
    }

    current_state *s_ = nullptr;
    per_object_data *obj_ = nullptr;
    per_region_data *reg_ = nullptr;
};

// The surface area is the views' combined estimate; the region's spreads are those of the single
// views about it.
TEST_F(Results, SurfaceAreaIsTheCombinedEstimate) {
    const double a[3] = {100, 95, 60};
    for (int v = 0; v < 3; v++) obj_->o_surf_area[v] = reg_->r_surf_area[v] = a[v];
    // The combined value is deliberately different from the mean of the views, which is 85, so a
    // result built from the mean would be noticed. The spreads are 100 - 90 = 10 upwards and 90 -
    // 60 = 30 downwards.
    obj_->o_surf_area_combined = reg_->r_surf_area_combined = 90;
    EXPECT_DOUBLE_EQ(analyze_surf_area(s_, "obj"), 90);
    EXPECT_DOUBLE_EQ(analyze_total_surf_area(s_), 90);
    char *name = nullptr;
    double value = 0, hi = 0, lo = 0;
    analyze_surf_area_region(s_, 0, &name, &value, &hi, &lo);
    EXPECT_STREQ(name, "/obj/r");
    EXPECT_DOUBLE_EQ(value, 90);
    EXPECT_DOUBLE_EQ(hi, 10);
    EXPECT_DOUBLE_EQ(lo, 30);
}

// All the sums are zero here, so dividing by the mass is not possible. The call leaves the
// caller's point as it was, which the start values 7, 8, 9 make visible.
TEST_F(Results, ZeroMassLeavesTheCentroid) {
    point_t c = {7, 8, 9};
    analyze_centroid(s_, "obj", c);
    EXPECT_EQ(c[0], 7);
    EXPECT_EQ(c[1], 8);
    EXPECT_EQ(c[2], 9);
}

TEST_F(Results, CentroidAndTensorFromTheSums) {
    // Mass 2 per view at (1, 2, 3): torque sums are mass per area times position.
    for (int v = 0; v < 3; v++) {
        // The object's result reads its stored mass, while the total is worked out from
        // m_lenDensity, so both have to be set to describe the same 2 g.
        obj_->o_mass[v] = 2;
        s_->m_lenDensity[v] = 0.2;  // 0.2 * 100 / 10 = 2 g
        for (int k = 0; k < 3; k++) {
            obj_->o_lenTorque[v][k] = s_->m_lenTorque[v][k] = 0.2 * (k + 1);
            obj_->o_moi[v][k] = s_->m_moi[v][k] = 50;
        }
    }
    point_t c = {0, 0, 0};
    analyze_centroid(s_, "obj", c);
    // Per view the torque sum 0.2 times 100 / 10 gives 2, and divided by the mass of 2 this is 1.
    // The y and z sums are two and three times as large.
    EXPECT_DOUBLE_EQ(c[0], 1);
    EXPECT_DOUBLE_EQ(c[1], 2);
    EXPECT_DOUBLE_EQ(c[2], 3);
    point_t t = {0, 0, 0};
    analyze_total_centroid(s_, t);
    EXPECT_DOUBLE_EQ(t[2], 3);
    mat_t m;
    analyze_moments(s_, "obj", m);
    // The tensor is moved to the centroid at (1, 2, 3) by taking off the mass times the squared
    // distance from the axis: 50 - 2 * 13 = 24 about x.
    EXPECT_DOUBLE_EQ(m[0], 50 - 2 * (4 + 9));
    // The product sums are zero, so only the shift to the centroid is left: mass 2 times x = 1
    // times y = 2, which is 4. The matrix is symmetric, so entry 4 holds the same value.
    EXPECT_DOUBLE_EQ(m[1], 2 * 1 * 2);
    EXPECT_DOUBLE_EQ(m[4], m[1]);
    EXPECT_DOUBLE_EQ(m[15], 0);
    mat_t total;
    analyze_moments_total(s_, total);
    // Entry 10 is the z diagonal, where x and y count: 50 - 2 * 5 = 40.
    EXPECT_DOUBLE_EQ(total[10], 50 - 2 * (1 + 4));
    EXPECT_DOUBLE_EQ(total[15], 0);
}

TEST_F(Results, RegionVolumeAndSpreads) {
    const double len[3] = {10, 20, 30};
    for (int v = 0; v < 3; v++) reg_->r_len[v] = len[v];
    char *name = nullptr;
    double value = 0, hi = 0, lo = 0;
    analyze_volume_region(s_, 0, &name, &value, &hi, &lo);
    EXPECT_DOUBLE_EQ(value, 200);  // len * 100 / 10, mean of 100, 200, 300
    // The spreads are distances from the mean and not the extremes themselves: 300 - 200 above and
    // 200 - 100 below.
    EXPECT_DOUBLE_EQ(hi, 100);
    EXPECT_DOUBLE_EQ(lo, 100);
    // A region outside the table leaves the outputs.
    value = -5;
    // With one region the valid index is 0, so 1 is the first one past the end, and -1 covers the
    // other side.
    analyze_volume_region(s_, 1, &name, &value, &hi, &lo);
    analyze_mass_region(s_, -1, &name, &value, &hi, &lo);
    EXPECT_EQ(value, -5);
}

// A state that was never run has no tables. Calls that return a value give 0, and calls that write
// through pointers leave the caller's data alone, so callers must initialise their outputs.
TEST(AnalysisState, ResultsWithoutTablesAreZero) {
    current_state *s = analyze_current_state_init();
    EXPECT_EQ(analyze_volume(s, "x"), 0);
    EXPECT_EQ(analyze_mass(s, "x"), 0);
    EXPECT_EQ(analyze_surf_area(s, "x"), 0);
    EXPECT_EQ(analyze_total_volume(s), 0);
    EXPECT_EQ(analyze_total_mass(s), 0);
    EXPECT_EQ(analyze_total_surf_area(s), 0);
    point_t c = {1, 1, 1};
    analyze_centroid(s, "x", c);
    analyze_total_centroid(s, c);
    EXPECT_EQ(c[0], 1);
    mat_t m;
    m[0] = 4;
    analyze_moments(s, "x", m);
    analyze_moments_total(s, m);
    EXPECT_EQ(m[0], 4);
    char *name = nullptr;
    double v = 3;
    // The null spread pointers are accepted here, where the region does not exist either.
    analyze_volume_region(s, 0, &name, &v, nullptr, nullptr);
    analyze_surf_area_region(s, 0, &name, &v, nullptr, nullptr);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(name, nullptr);
    analyze_free_current_state(s);
}

}  // namespace

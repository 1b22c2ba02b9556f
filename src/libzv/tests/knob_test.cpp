// Knob commands, rotations and translations of a view, the view-volume box and picking.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/hash.h>
#include <zu/ptbl.h>
#include <zv/knob.h>
#include <zv/scene_obj.h>
#include <zv/view.h>

#include <set>
#include <vector>

#include "owned_view.h"

namespace {

constexpr double kEps = 1e-9;

// An eps of 0 demands exact equality, which the tests use for values that must not have been
// touched.
void expect_vec(const fastf_t *got, double x, double y, double z, double eps = kEps) {
    EXPECT_NEAR(got[0], x, eps);
    EXPECT_NEAR(got[1], y, eps);
    EXPECT_NEAR(got[2], z, eps);
}

// Runs one knob command on the view; rvec and tvec start at zero.
struct KnobRun {
    // Collects the outputs of one command. The vectors start afresh with every object, while
    // changes to the view carry over to the next run on it.
    vect_t rvec = {0, 0, 0};
    vect_t tvec = {0, 0, 0};
    int do_rot = 0;
    int do_tran = 0;
    // The start value differs from both results checked below, 0 for accepted and 1 for rejected.
    int ret = -1;
    KnobRun(zview *v, const char *cmd, int model, fastf_t f, int incremental, char origin = 'v') {
        ret = zv_knobs_cmd_process(rvec, &do_rot, tvec, &do_tran, v, cmd, origin, model, f,
                                   incremental);
    }
};

TEST(KnobCommand, AbsoluteRotationWrapsIntoHalfTurns) {
    struct Case {
        const char *name;
        const char *cmd;
        int model;
        int incremental;
        double before;  // stored absolute and last value beforehand
        double f;
        double stored;  // absolute and last value afterwards
        double rvec;
    };
    // The stored angle wraps by a full turn, 190 - 360 = -170, while rvec receives the unwrapped
    // change. From a last value of 10, an absolute 190 gives rvec 190 - 10 = 180; an increment of
    // 30 on 170 stores 200 - 360 = -160 and passes on 30.
    const Case cases[] = {
        {"model ax 190 absolute", "ax", 1, 0, 0.0, 190.0, -170.0, 190.0},
        {"absolute delta is taken from the last value", "ax", 1, 0, 10.0, 190.0, -170.0, 180.0},
        {"incremental past 180", "ay", 1, 1, 170.0, 30.0, -160.0, 30.0},
        {"view az below -180", "az", 0, 0, 0.0, -200.0, 160.0, -200.0},
        {"inside the range stays", "ax", 0, 0, 0.0, 45.0, 45.0, 45.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OwnedView ov(false);
        zv_knobs *k = &ov.v()->gv_knobs;
        // The second letter picks the component, so x, y and z become 0, 1 and 2.
        int axis = c.cmd[1] - 'x';
        fastf_t *abs = c.model ? k->abs_rot_model : k->abs_rot_view;
        fastf_t *last = c.model ? k->abs_rot_model_last : k->abs_rot_view_last;
        // Absolute commands measure from the last value and increments add to the stored one, so
        // both start out equal.
        abs[axis] = last[axis] = c.before;
        KnobRun r(ov.v(), c.cmd, c.model, c.f, c.incremental);
        EXPECT_EQ(r.ret, 0);
        EXPECT_EQ(r.do_rot, 1);
        EXPECT_EQ(r.do_tran, 0);
        EXPECT_DOUBLE_EQ(abs[axis], c.stored);
        EXPECT_DOUBLE_EQ(last[axis], c.stored);
        EXPECT_DOUBLE_EQ(r.rvec[axis], c.rvec);
        // The other group is untouched
        const fastf_t *other = c.model ? k->abs_rot_view : k->abs_rot_model;
        // A zero tolerance, because the group not addressed must keep its values exactly.
        expect_vec(other, 0, 0, 0, 0);
    }
}

TEST(KnobCommand, AbsoluteScaleSetsViewScale) {
    struct Case {
        const char *name;
        std::vector<double> steps;  // values given in turn
        int incremental;
        double a_scale;
        double scale;
    };
    // From the initial scale 500 a positive value gives 500 * (1 - 0.5) = 250 and a negative one
    // 500 * (1 + 9 * 0.5) = 2750. A value of 1 would give scale 0, so the lower limit takes over.
    const Case cases[] = {
        {"positive shrinks", {0.5}, 0, 0.5, 250.0},
        {"negative grows nine times as fast", {-0.5}, 0, -0.5, 2750.0},
        {"zero restores the initial scale", {0.5, 0.0}, 0, 0.0, 500.0},
        {"increments add up", {0.25, 0.25}, 1, 0.5, 250.0},
        {"never below the smallest scale", {1.0}, 0, 1.0, 5e-5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OwnedView ov(false);
        zview *v = ov.v();
        // The steps share one view, so an increment builds on the value left by the step before.
        for (double f : c.steps) {
            KnobRun r(v, "aS", 1, f, c.incremental);
            EXPECT_EQ(r.ret, 0);
        }
        EXPECT_DOUBLE_EQ(v->gv_a_scale, c.a_scale);
        EXPECT_DOUBLE_EQ(v->gv_scale, c.scale);
        // Scale is half the view size, and gv_isize must remain the reciprocal of gv_size.
        EXPECT_DOUBLE_EQ(v->gv_size, 2.0 * c.scale);
        EXPECT_DOUBLE_EQ(v->gv_isize, 1.0 / (2.0 * c.scale));
        // The derived matrix follows the new scale
        EXPECT_DOUBLE_EQ(v->gv_model2view[15], c.scale);
    }
}

TEST(KnobCommand, AbsoluteScaleRefreshesTranslationsOnlyWhenSet) {
    OwnedView ov(false);
    zview *v = ov.v();
    v->gv_center[3] = -100.0;  // view centre at x = 100
    zv_update(v);
    // With the absolute translations at zero, a scale change must leave them so even though the
    // centre is away from the origin.
    KnobRun(v, "aS", 1, 0.5, 0);
    expect_vec(v->gv_knobs.abs_tran_model, 0, 0, 0, 0);

    // One non-zero component is enough to have the view and model groups, with their last values,
    // recomputed.
    v->gv_knobs.abs_tran_view[0] = 1.0;
    // The value 0 brings back scale 500, the divisor in the expected numbers.
    KnobRun(v, "aS", 1, 0.0, 0);
    // Model origin in view terms: (0 - 100) / 500
    expect_vec(v->gv_knobs.abs_tran_view, -0.2, 0, 0);
    expect_vec(v->gv_knobs.abs_tran_view_last, -0.2, 0, 0);
    expect_vec(v->gv_knobs.abs_tran_model, -0.2, 0, 0);
    expect_vec(v->gv_knobs.abs_tran_model_last, -0.2, 0, 0);
}

TEST(KnobCommand, AbsoluteTranslation) {
    OwnedView ov(false);
    zview *v = ov.v();
    v->gv_local2base = 2.0;  // local unit = 2 model units
    // The two unit factors have to be set together as reciprocals; commands convert one way with
    // the first and back with the second.
    v->gv_base2local = 0.5;
    zv_knobs *k = &v->gv_knobs;

    // Absolute: value d = f * local2base / scale; the delta is taken from the last value
    k->abs_tran_model_last[1] = 0.1;
    KnobRun a(v, "aY", 1, 100.0, 0);
    EXPECT_EQ(a.ret, 0);
    EXPECT_EQ(a.do_tran, 1);
    EXPECT_EQ(a.do_rot, 0);
    // The value 100 is 200 model units and is stored as 200 / 500 = 0.4. The last value 0.1
    // corresponds to 0.1 * 500 * 0.5 = 25 local units, so the remaining movement is 75.
    EXPECT_DOUBLE_EQ(a.tvec[1], 100.0 - 0.1 * 500.0 * 0.5);
    EXPECT_DOUBLE_EQ(k->abs_tran_model[1], 0.4);
    EXPECT_DOUBLE_EQ(k->abs_tran_model_last[1], 0.4);

    // Incremental: value grows by d, the delta is f itself
    KnobRun b(v, "aX", 0, 50.0, 1);
    EXPECT_DOUBLE_EQ(b.tvec[0], 50.0);
    // An increment of 50 adds 50 * 2 / 500 = 0.2 to the stored value, and a second one brings it
    // to 0.4.
    EXPECT_DOUBLE_EQ(k->abs_tran_view[0], 0.2);
    EXPECT_DOUBLE_EQ(k->abs_tran_view_last[0], 0.2);
    KnobRun c(v, "aX", 0, 50.0, 1);
    EXPECT_DOUBLE_EQ(k->abs_tran_view[0], 0.4);
}

TEST(KnobCommand, RatesSetOrAdd) {
    OwnedView ov(false);
    zview *v = ov.v();
    zv_knobs *k = &v->gv_knobs;
    // Without the incremental flag a rate replaces the old value; with it the rate is added, so 2
    // and 3 make 5. The origin letter is replaced either way.
    EXPECT_EQ(KnobRun(v, "y", 1, 2.0, 0, 'e').ret, 0);
    EXPECT_DOUBLE_EQ(k->rate_rot_model[1], 2.0);
    EXPECT_EQ(k->rate_rot_model_origin, 'e');
    KnobRun(v, "y", 1, 3.0, 1, 'k');
    EXPECT_DOUBLE_EQ(k->rate_rot_model[1], 5.0);
    EXPECT_EQ(k->rate_rot_model_origin, 'k');

    KnobRun(v, "z", 0, -1.0, 0, 'm');
    EXPECT_DOUBLE_EQ(k->rate_rot_view[2], -1.0);
    EXPECT_EQ(k->rate_rot_view_origin, 'm');

    // Upper-case letters address translation rates and lower-case ones rotation rates; the model
    // argument chooses the group.
    KnobRun(v, "X", 1, 4.0, 0);
    KnobRun(v, "Z", 0, 6.0, 0);
    EXPECT_DOUBLE_EQ(k->rate_tran_model[0], 4.0);
    EXPECT_DOUBLE_EQ(k->rate_tran_view[2], 6.0);

    KnobRun(v, "S", 1, 0.5, 0);
    KnobRun(v, "S", 1, 0.25, 1);
    EXPECT_DOUBLE_EQ(k->rate_scale, 0.75);
    // Rates do not move the view by themselves
    EXPECT_DOUBLE_EQ(v->gv_scale, 500.0);
}

TEST(KnobCommand, RejectsUnknownCommandsAndNullArguments) {
    OwnedView ov(false);
    zview *v = ov.v();
    // Several of these begin like a valid command, such as axx and Sx, so a match on the first
    // letters is not enough to be accepted.
    const char *bad[] = {"ab", "axx", "a", "q", "T", "", "Sx", "xx", "aq"};
    for (const char *cmd : bad) {
        SCOPED_TRACE(cmd);
        zv_knobs before = v->gv_knobs;
        fastf_t scale = v->gv_scale;
        KnobRun r(v, cmd, 1, 10.0, 0);
        EXPECT_EQ(r.ret, 1);
        // Comparing the whole record catches a change to any field, including origins and flags
        // that have no check of their own here.
        EXPECT_EQ(memcmp(&before, &v->gv_knobs, sizeof(zv_knobs)), 0);
        EXPECT_EQ(r.do_rot, 0);
        EXPECT_EQ(r.do_tran, 0);
        EXPECT_EQ(v->gv_scale, scale);
    }

    vect_t rv = {0, 0, 0}, tv = {0, 0, 0};
    int dr = 0, dt = 0;
    // One pointer is null in each call while the others are valid, so each check is reached by
    // itself.
    EXPECT_EQ(zv_knobs_cmd_process(rv, &dr, tv, &dt, nullptr, "x", 'v', 1, 1.0, 0), 1);
    EXPECT_EQ(zv_knobs_cmd_process(rv, &dr, tv, &dt, v, nullptr, 'v', 1, 1.0, 0), 1);
    EXPECT_EQ(zv_knobs_cmd_process(nullptr, &dr, tv, &dt, v, "x", 'v', 1, 1.0, 0), 1);
    EXPECT_EQ(zv_knobs_cmd_process(rv, nullptr, tv, &dt, v, "x", 'v', 1, 1.0, 0), 1);
    EXPECT_EQ(zv_knobs_cmd_process(rv, &dr, nullptr, &dt, v, "x", 'v', 1, 1.0, 0), 1);
    EXPECT_EQ(zv_knobs_cmd_process(rv, &dr, tv, nullptr, v, "x", 'v', 1, 1.0, 0), 1);
}

TEST(KnobState, RateFlagsFollowTheRates) {
    OwnedView ov(false);
    zview *v = ov.v();
    zv_knobs *k = &v->gv_knobs;
    // The sign is ignored: a small negative rate still sets its flag.
    k->rate_rot_model[2] = -1e-6;
    k->rate_tran_model[0] = 1e-78;  // below the smallest non-zero value
    // A flag left over from an earlier rate must be cleared, so the update has to write zeros as
    // well as ones.
    k->rate_rot_view_flag = 1;      // stale flag of a zero rate
    k->rate_tran_view[1] = 3.0;
    // Sits just above the cut-off that 1e-78 falls below, so this rate counts as set.
    k->rate_scale = 1e-77;
    // The value 7 would show any rewriting: the update leaves the object rotation flag alone.
    k->rate_rot_object_flag = 7;
    zv_update_rate_flags(v);
    EXPECT_EQ(k->rate_rot_model_flag, 1);
    EXPECT_EQ(k->rate_tran_model_flag, 0);
    EXPECT_EQ(k->rate_rot_view_flag, 0);
    EXPECT_EQ(k->rate_tran_view_flag, 1);
    EXPECT_EQ(k->rate_scale_flag, 1);
    EXPECT_EQ(k->rate_rot_object_flag, 7);
    zv_update_rate_flags(nullptr);
}

// A knob record with every field non-zero.
zv_knobs busy_knobs() {
    zv_knobs k;
    // Gives the fields not assigned below a known zero. The hash test depends on this when it
    // changes abs_rot_object_last from 0 to 1.
    memset(&k, 0, sizeof(k));
    VSET(k.rate_rot_model, 1, 2, 3);
    k.rate_rot_model_flag = 1;
    k.rate_rot_model_origin = 'e';
    VSET(k.rate_rot_object, 4, 5, 6);
    k.rate_rot_object_flag = 1;
    k.rate_rot_object_origin = 'k';
    VSET(k.rate_rot_view, 7, 8, 9);
    k.rate_rot_view_flag = 1;
    k.rate_rot_view_origin = 'm';
    k.rate_scale = 0.5;
    k.rate_scale_flag = 1;
    VSET(k.rate_tran_model, 1, 1, 1);
    k.rate_tran_model_flag = 1;
    VSET(k.rate_tran_view, 2, 2, 2);
    k.rate_tran_view_flag = 1;
    VSET(k.abs_rot_model, 10, 20, 30);
    VSET(k.abs_rot_model_last, 10, 20, 30);
    VSET(k.abs_rot_object, 1, 2, 3);
    VSET(k.abs_rot_view, 4, 5, 6);
    VSET(k.abs_rot_view_last, 4, 5, 6);
    k.abs_scale = 0.25;
    VSET(k.abs_tran_model, 0.1, 0.2, 0.3);
    VSET(k.abs_tran_view_last, 0.4, 0.5, 0.6);
    return k;
}

TEST(KnobState, ResetClearsTheChosenGroup) {
    const zv_knobs start = busy_knobs();
    struct Case {
        const char *name;
        int category;
        bool rates_cleared;
        bool abs_cleared;
    };
    // Category 0 clears both groups, 1 the rates with their flags and 2 the absolute values;
    // another number changes nothing.
    const Case cases[] = {{"both", 0, true, true},
                          {"rates", 1, true, false},
                          {"absolute", 2, false, true},
                          {"unknown", 3, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on its own copy, so one reset cannot hide what the next one fails to
        // clear.
        zv_knobs k = start;
        zv_knobs_reset(&k, c.category);
        expect_vec(k.rate_rot_model, c.rates_cleared ? 0 : 1, c.rates_cleared ? 0 : 2,
                   c.rates_cleared ? 0 : 3, 0);
        expect_vec(k.rate_rot_object, c.rates_cleared ? 0 : 4, c.rates_cleared ? 0 : 5,
                   c.rates_cleared ? 0 : 6, 0);
        EXPECT_EQ(k.rate_scale, c.rates_cleared ? 0.0 : 0.5);
        EXPECT_EQ(k.rate_rot_model_flag, c.rates_cleared ? 0 : 1);
        EXPECT_EQ(k.rate_tran_view_flag, c.rates_cleared ? 0 : 1);
        // Origins stay with every category
        EXPECT_EQ(k.rate_rot_model_origin, 'e');
        EXPECT_EQ(k.rate_rot_view_origin, 'm');
        expect_vec(k.abs_rot_model, c.abs_cleared ? 0 : 10, c.abs_cleared ? 0 : 20,
                   c.abs_cleared ? 0 : 30, 0);
        EXPECT_EQ(k.abs_scale, c.abs_cleared ? 0.0 : 0.25);
        expect_vec(k.abs_tran_view_last, c.abs_cleared ? 0 : 0.4, c.abs_cleared ? 0 : 0.5,
                   c.abs_cleared ? 0 : 0.6, 0);
    }
    zv_knobs_reset(nullptr, 0);
}

TEST(KnobState, HashFollowsTheState) {
    const zv_knobs k = busy_knobs();
    EXPECT_EQ(zv_knobs_hash(nullptr, nullptr), 0u);
    uint64_t h = zv_knobs_hash(&k, nullptr);
    EXPECT_NE(h, 0u);
    zv_knobs same = k;
    // A copy at another address must give the same hash, so the hash depends on contents and not
    // on location.
    EXPECT_EQ(zv_knobs_hash(&same, nullptr), h);

    // With the caller's state the knobs are fed and the state stays open
    zu_data_hash_state *s = zu_data_hash_create();
    // The return value 0 does not mean an empty hash here: the result is in the caller's state.
    // That state yields the same value as the stand-alone call and is still the caller's to
    // destroy.
    EXPECT_EQ(zv_knobs_hash(&k, s), 0u);
    EXPECT_EQ(zu_data_hash_val(s), h);
    zu_data_hash_destroy(s);

    struct Case {
        const char *name;
        void (*change)(zv_knobs *);
    };
    // Each change has to differ from what busy_knobs sets, for example the origin from m to v or
    // the scale from 0.25 to 0, or the hash would rightly stay the same.
    const Case cases[] = {
        {"rate origin", [](zv_knobs *c) { c->rate_rot_view_origin = 'v'; }},
        {"rate flag", [](zv_knobs *c) { c->rate_scale_flag = 0; }},
        {"object rotation", [](zv_knobs *c) { c->abs_rot_object_last[2] = 1.0; }},
        {"absolute scale", [](zv_knobs *c) { c->abs_scale = 0.0; }},
        {"last view translation", [](zv_knobs *c) { c->abs_tran_view_last[0] = 0.0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zv_knobs changed = k;
        c.change(&changed);
        EXPECT_NE(zv_knobs_hash(&changed, nullptr), h);
    }
}

// Model point p in view coordinates.
void view_pt(point_t out, const zview *v, const point_t p) {
    MAT4X3PNT(out, v->gv_model2view, p);
}

// A point that serves as pivot must have the same view coordinates before and after the rotation.
// The centre is placed off the origin so that the view has to be shifted to achieve this.
TEST(KnobMotion, RotationKeepsThePivotInPlace) {
    struct Case {
        const char *name;
        char origin;
        char coords;
    };
    const Case cases[] = {{"model origin, view axes", 'm', 'v'},
                          {"key point, view axes", 'k', 'v'},
                          {"key point, model axes", 'k', 'm'},
                          {"eye", 'e', 'v'}};
    const point_t key = {30.0, -40.0, 25.0};
    const point_t origin = {0.0, 0.0, 0.0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OwnedView ov(false);
        zview *v = ov.v();
        MAT_DELTAS(v->gv_center, -100.0, 20.0, 5.0);  // centre (100, -20, -5)
        zv_update(v);
        const vect_t r = {10.0, 20.0, 30.0};

        // The pivot, in view coordinates and as a model point
        point_t pivot_view, pivot_model;
        if (c.origin == 'e') {
            // The eye is fixed in view coordinates at depth 1, unlike the other two pivots, which
            // are model points.
            VSET(pivot_view, 0, 0, 1);
        } else {
            view_pt(pivot_view, v, c.origin == 'k' ? key : origin);
        }
        // Must be computed before the rotation, which changes the matrices; afterwards the same
        // view point would map to a different model point.
        MAT4X3PNT(pivot_model, v->gv_view2model, pivot_view);
        mat_t before;
        MAT_COPY(before, v->gv_rotation);

        zv_knobs_rot(v, r, c.origin, c.coords, nullptr, key);

        point_t after;
        view_pt(after, v, pivot_model);
        expect_vec(after, pivot_view[0], pivot_view[1], pivot_view[2], 1e-9);
        // A call that did nothing would also keep the pivot in place, so the rotation itself is
        // checked.
        EXPECT_FALSE(zn_mat_is_identity(v->gv_rotation));
        // The absolute translations follow the new centre
        vect_t origin_view;
        view_pt(origin_view, v, v->gv_model_origin);
        expect_vec(v->gv_knobs.abs_tran_view, origin_view[0], origin_view[1], origin_view[2]);
        // The model group is the stored, negated centre divided by the scale, while the view group
        // is the model origin seen in the view.
        expect_vec(v->gv_knobs.abs_tran_model, v->gv_center[3] / 500.0, v->gv_center[7] / 500.0,
                   v->gv_center[11] / 500.0);
    }
}

TEST(KnobMotion, RotationAboutTheCentreInViewOrModelAxes) {
    // A quarter turn about z after the view was turned a quarter about x
    OwnedView ov(false);
    zview *v = ov.v();
    // Starting from a turned view is essential: with an identity rotation the view axes and model
    // axes would give the same result.
    zn_mat_angles(v->gv_rotation, 90.0, 0.0, 0.0);
    MAT_DELTAS(v->gv_center, -1.0, -2.0, -3.0);
    zv_update(v);
    mat_t start, r, expect_view, expect_model, tmp, inv;
    MAT_COPY(start, v->gv_rotation);
    zn_mat_angles(r, 0.0, 0.0, 90.0);
    // Turning about view axes multiplies the new rotation on the left of the existing one.
    zn_mat_mul(expect_view, r, start);
    zn_mat_inv(inv, start);
    zn_mat_mul3(tmp, start, r, inv);
    // The product start * r * inv * start reduces to start * r, so a turn about model axes acts
    // before the existing rotation.
    zn_mat_mul(expect_model, tmp, start);

    const vect_t rv = {0.0, 0.0, 90.0};
    zv_knobs_rot(v, rv, 'v', 'v', nullptr, nullptr);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(v->gv_rotation[i], expect_view[i], 1e-12) << i;
    // The centre stays where it was
    EXPECT_DOUBLE_EQ(v->gv_center[3], -1.0);
    EXPECT_DOUBLE_EQ(v->gv_center[7], -2.0);

    OwnedView ov2(false);
    zview *w = ov2.v();
    // The second view begins from the same rotation, so the axis letter is the one thing that
    // makes its result differ.
    MAT_COPY(w->gv_rotation, start);
    zv_update(w);
    zv_knobs_rot(w, rv, 'v', 'm', nullptr, nullptr);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(w->gv_rotation[i], expect_model[i], 1e-12) << i;
}

TEST(KnobMotion, Translation) {
    struct Case {
        const char *name;
        char coord;
        int model;
        vect_t t;
        point_t center;  // model-space view centre afterwards
    };
    // The centre moves against the delta and in base units: 10 local units at 2 per unit take it
    // to -20, and 100 take it to -200.
    const Case cases[] = {
        {"model terms", 'v', 1, {10.0, 0.0, -4.0}, {-20.0, 0.0, 8.0}},
        {"view terms move the centre against the delta",
         'v',
         0,
         {100.0, 0.0, 0.0},
         {-200.0, 0.0, 0.0}},
        {"object coordinates do not move", 'o', 0, {100.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OwnedView ov(false);
        zview *v = ov.v();
        v->gv_coord = c.coord;
        v->gv_local2base = 2.0;
        v->gv_base2local = 0.5;
        zv_knobs_tran(v, c.t, c.model);
        EXPECT_NEAR(-v->gv_center[3], c.center[0], kEps);
        EXPECT_NEAR(-v->gv_center[7], c.center[1], kEps);
        EXPECT_NEAR(-v->gv_center[11], c.center[2], kEps);
        // Holds because the rotation is identity and the scale sits in element 15, leaving the
        // translation element equal to the centre.
        EXPECT_DOUBLE_EQ(v->gv_model2view[3], v->gv_center[3]);  // the view was updated
        // Motion in model terms refreshes the view group and leaves the model group at zero;
        // motion in view terms does the reverse, storing 200 / 500 = 0.4 in the model group.
        if (c.model || c.coord == 'o') {
            point_t ov_pt;
            view_pt(ov_pt, v, v->gv_model_origin);
            expect_vec(v->gv_knobs.abs_tran_view, ov_pt[0], ov_pt[1], ov_pt[2]);
            expect_vec(v->gv_knobs.abs_tran_model, 0, 0, 0, 0);
        } else {
            expect_vec(v->gv_knobs.abs_tran_model, -c.center[0] / 500.0, 0, 0);
            expect_vec(v->gv_knobs.abs_tran_view, 0, 0, 0, 0);
        }
    }
}

TEST(ViewBounds, EmptySceneInAWideWindow) {
    OwnedView ov(true, 200, 100);
    zview *v = ov.v();
    // Installed as the hook, the bounds computation runs as part of zv_update, after the matrices
    // it needs are current.
    v->gv_update_hook = zv_view_bounds;
    zv_update(v);
    EXPECT_DOUBLE_EQ(v->gv_wmin[0], -1.0);
    // The width spans -1 to 1 and the height is scaled by the window's shape: 100 / 200 = 0.5.
    EXPECT_DOUBLE_EQ(v->gv_wmin[1], -0.5);
    EXPECT_DOUBLE_EQ(v->gv_wmax[0], 1.0);
    EXPECT_DOUBLE_EQ(v->gv_wmax[1], 0.5);
    expect_vec(v->gv_view_dir, 0, 0, -1);
    // Unit sphere at the origin
    EXPECT_DOUBLE_EQ(v->gv_scene_radius, 1.0);
    expect_vec(v->gv_backout_point, 0, 0, 1);
    expect_vec(v->gv_obb_center, 0, 0, 0);
    // The first extent runs along the view direction and is as long as the sphere's radius; the
    // other two are half the window height and width in model units, 0.5 * 500 and 1 * 500.
    expect_vec(v->gv_obb_extent1, 0, 0, -1);
    // Half the window height and width at scale 500
    expect_vec(v->gv_obb_extent2, 0, -250, 0);
    expect_vec(v->gv_obb_extent3, 500, 0, 0);
}

TEST(ViewBounds, SphereAroundTheDatabaseObjects) {
    OwnedView ov(true, 100, 100);
    zview *v = ov.v();
    // A point draw bounds as a box of +-1: centre (1, 2, 3), size 2
    zv_scene_obj *s = zv_obj_get(v, ZV_DB_OBJS);
    ASSERT_NE(s, nullptr);
    draw_cmd(s, ZV_VLIST_POINT_DRAW, 1, 2, 3);
    // View-only objects are not part of the scene sphere
    zv_scene_obj *far = zv_obj_get(v, ZV_VIEW_OBJS);
    // Placed so far away that counting it would enlarge the sphere many times over.
    draw_cmd(far, ZV_VLIST_POINT_DRAW, 1000, 0, 0);
    MAT_DELTAS(v->gv_center, 0.0, 0.0, -50.0);  // view centre 50 in front along z
    v->gv_update_hook = zv_view_bounds;
    zv_update(v);

    const double r = 2.0 * sqrt(3.0);  // half diagonal of the 4-unit cube around the centre
    EXPECT_NEAR(v->gv_scene_radius, r, kEps);
    // The backout point lies one radius from the sphere's centre, against the view direction.
    expect_vec(v->gv_backout_point, 1, 2, 3 + r);
    // The box centre is on the sphere's plane under the window centre
    expect_vec(v->gv_obb_center, 0, 0, 3);
    expect_vec(v->gv_obb_extent1, 0, 0, -r);
}

TEST(ViewBounds, NothingWithoutWindowAndNoBoxInPerspective) {
    OwnedView ov(true, 0, 100);
    zview *v = ov.v();
    // The value 7 is a marker: it survives when a window without width makes the function return
    // early.
    v->gv_wmin[0] = 7.0;
    zv_view_bounds(v);
    EXPECT_EQ(v->gv_wmin[0], 7.0);
    EXPECT_EQ(v->gv_scene_radius, 0.0);
    zv_view_bounds(nullptr);

    v->gv_width = 100;
    v->gv_perspective = 45.0;
    // The nines must remain, because perspective skips the box; the sphere and the backout point
    // are still computed.
    VSET(v->gv_obb_extent2, 9, 9, 9);
    zv_view_bounds(v);
    expect_vec(v->gv_obb_extent2, 9, 9, 9, 0);
    EXPECT_DOUBLE_EQ(v->gv_scene_radius, 1.0);
    expect_vec(v->gv_backout_point, 0, 0, 1);
}

// A set member view of 100 x 100 pixels in which one pixel is one model unit, with database
// objects: a drawn parent whose two children lie under the window centre, and a lone object off to
// the side.
class PickScene : public testing::Test {
  protected:
    PickScene() : ov_(true, 100, 100) {
        // The window then shows 2 * 50 = 100 model units over 100 pixels.
        ov_.scale(50.0);
        zu_ptbl_init(&sset_, 8, "picked");
        parent_ = zv_obj_get(v(), ZV_DB_OBJS);
        draw_cmd(parent_, ZV_VLIST_POINT_DRAW, 0, 0, 0);  // drawn itself too, yet never picked
        a_ = zv_obj_get_child(parent_);
        b_ = zv_obj_get_child(parent_);
        // The two children sit 10 units in front of and behind the centre, so picking them both
        // shows that depth within the scene does not matter.
        draw_cmd(a_, ZV_VLIST_POINT_DRAW, 0.5, -0.5, 10);
        draw_cmd(b_, ZV_VLIST_POINT_DRAW, 0.0, 0.0, -10);
        side_ = zv_obj_get(v(), ZV_DB_OBJS);
        draw_cmd(side_, ZV_VLIST_POINT_DRAW, 30, 0, 0);
        // Lies right under the centre, so it would turn up in the pick if view-only objects were
        // considered.
        view_only_ = zv_obj_get(v(), ZV_VIEW_OBJS);
        draw_cmd(view_only_, ZV_VLIST_POINT_DRAW, 0, 0, 0);
    }
    // The table belongs to the fixture and holds borrowed object pointers, so freeing it leaves
    // the objects to the view.
    ~PickScene() override { zu_ptbl_free(&sset_); }

    zview *v() { return ov_.v(); }
    std::vector<zv_scene_obj *> picked() const {
        std::vector<zv_scene_obj *> out;
        for (int64_t i = 0; i < sset_.count; i++)
            out.push_back(static_cast<zv_scene_obj *>(ZU_PTBL_GET(&sset_, i)));
        return out;
    }
    // Puts the expected objects in address order. The picked table is compared without sorting, so
    // the tests also require the selection to deliver that order without duplicates.
    static std::vector<zv_scene_obj *> sorted(std::vector<zv_scene_obj *> objs) {
        std::set<zv_scene_obj *> s(objs.begin(), objs.end());
        return std::vector<zv_scene_obj *>(s.begin(), s.end());
    }

    OwnedView ov_;
    zu_ptbl sset_;
    zv_scene_obj *parent_, *a_, *b_, *side_, *view_only_;
};

TEST_F(PickScene, PixelPicksTheChildrenNotTheParent) {
    EXPECT_EQ(zv_view_objs_select(&sset_, v(), 50, 50), 2);
    EXPECT_EQ(picked(), sorted({a_, b_}));

    // The lone object lies 30 pixels to the right
    EXPECT_EQ(zv_view_objs_select(&sset_, v(), 80, 50), 1);
    EXPECT_EQ(picked(), std::vector<zv_scene_obj *>{side_});

    EXPECT_EQ(zv_view_objs_select(&sset_, v(), 10, 90), 0);
    // A pick that finds nothing still empties the table.
    EXPECT_EQ(sset_.count, 0);
}

TEST_F(PickScene, OutsideTheWindowOrWithoutWindowPicksNothing) {
    struct Case {
        const char *name;
        int x, y;
    };
    const Case cases[] = {
        {"left", -1, 50}, {"right", 101, 50}, {"above", 50, -1}, {"below", 50, 101}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without an entry to remove, the count of 0 below would prove nothing.
        zu_ptbl_ins(&sset_, side_);  // a stale entry is dropped
        EXPECT_EQ(zv_view_objs_select(&sset_, v(), c.x, c.y), 0);
        EXPECT_EQ(sset_.count, 0);
    }
    EXPECT_EQ(zv_view_objs_select(nullptr, v(), 50, 50), 0);
    EXPECT_EQ(zv_view_objs_select(&sset_, nullptr, 50, 50), 0);
    // One missing dimension is enough to refuse both the pixel and the rectangle form.
    v()->gv_height = 0;
    EXPECT_EQ(zv_view_objs_select(&sset_, v(), 50, 50), 0);
    EXPECT_EQ(zv_view_objs_rect_select(&sset_, v(), 0, 0, 100, 100), 0);
}

TEST_F(PickScene, RectanglePicksEveryLeafInside) {
    struct Case {
        const char *name;
        int x1, y1, x2, y2;
        std::vector<zv_scene_obj *> expect;
    };
    // Pixels 70 to 100 cover units 20 to 50 and so contain the lone object at 30. Corners at 0 and
    // 100 are accepted, but a corner at -1 or 101 rejects the whole rectangle instead of clipping
    // it to the window.
    const Case cases[] = {
        {"whole window", 0, 0, 100, 100, sorted({a_, b_, side_})},
        {"around the centre", 40, 40, 60, 60, sorted({a_, b_})},
        {"right half only", 70, 40, 100, 60, {side_}},
        {"empty corner", 0, 0, 20, 20, {}},
        {"corner beyond the window", 0, 0, 101, 100, {}},
        {"negative corner", -1, 0, 100, 100, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int n = zv_view_objs_rect_select(&sset_, v(), c.x1, c.y1, c.x2, c.y2);
        // The return value must agree with the number of entries in the table, which the next
        // check compares in full.
        EXPECT_EQ(n, (int)c.expect.size());
        EXPECT_EQ(picked(), c.expect);
    }
}

}  // namespace

// Debug-mode words, number lists of the view options and the camera of recorded frames.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sim_render.h"
#include "simulate.h"

namespace {

std::string debug_error(const std::string &text) {
    try {
        return std::to_string(simulate::parse_debug_mode(text));
    } catch (const simulate::InvalidSimulationError &e) {
        return e.what();
    }
}

TEST(SimDebugMode, WordsAndFailures) {
    const std::pair<const char *, const char *> cases[] = {
        {"", "0"},
        {"aabb", "1"},
        {"contact", "2"},
        {"ray", "4"},
        {"aabb,ray", "5"},
        {"ray,contact,aabb,ray", "7"},
        {"aabb,", "invalid debug mode"},
        {",aabb", "invalid debug mode"},
        {"aabb,,ray", "invalid debug mode"},
        {",", "invalid debug mode"},
        {"AABB", "invalid debug mode"},
        {"aabb ", "invalid debug mode"},
        {"rays", "invalid debug mode"},
    };
    for (const auto &c : cases) EXPECT_EQ(debug_error(c.first), c.second) << "'" << c.first << "'";
}

TEST(SimNumberList, CountsAndSeparators) {
    struct Case {
        const char *text;
        int count;
        bool ok;
        double first, last;
    };
    const Case cases[] = {
        {"1,2,3,4", 4, true, 1, 4},
        {"1,2,3,4,5", 4, true, 1, 4},  // the rest is ignored
        {"1,2,3", 4, false, 0, 0},
        {" 1.5 , -2e3 ", 2, true, 1.5, -2000},
        {"1 2 3", 3, true, 1, 3},
        {"1,,2,3", 3, true, 1, 3},  // an empty item is only white space
        {"1,x,3", 3, false, 0, 0},
        {"", 2, false, 0, 0},
        {"nan,inf", 2, false, 0, 0},
    };
    for (const Case &c : cases) {
        double v[4] = {};
        EXPECT_EQ(simulate::parse_number_list(c.text, v, c.count), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v[0], c.first) << c.text;
            EXPECT_DOUBLE_EQ(v[c.count - 1], c.last) << c.text;
        }
    }
    double v[4];
    EXPECT_FALSE(simulate::parse_number_list(nullptr, v, 2));
}

TEST(SimCamera, DefaultLookAt) {
    double q[4];
    simulate::look_at_quaternion(225, 35, q);
    EXPECT_NEAR(q[0], -0.42660009293331813, 1e-12);
    EXPECT_NEAR(q[1], 0.17670354420260317, 1e-12);
    EXPECT_NEAR(q[2], 0.33944435018566, 1e-12);
    EXPECT_NEAR(q[3], 0.8194911538891424, 1e-12);
    // Every direction gives a unit quaternion, straight down and up included (the right vector
    // falls back to +X there).
    for (double az : {0.0, 45.0, 90.0, 180.0, 270.0, 359.0})
        for (double el : {-90.0, -45.0, 0.0, 10.0, 89.0, 90.0}) {
            simulate::look_at_quaternion(az, el, q);
            const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            EXPECT_NEAR(n, 1.0, 1e-9) << az << " " << el;
        }
}

TEST(SimCamera, ChaseAndFixedViews) {
    simulate::RenderSettings s;
    const double centre[3] = {100, 200, 300};
    simulate::FrameCamera cam = simulate::frame_camera(s, centre);
    EXPECT_NEAR(cam.eye[0], 100 - 20272.978786884927, 1e-6);
    EXPECT_NEAR(cam.eye[1], 200 - 20272.97878688492, 1e-6);
    EXPECT_NEAR(cam.eye[2], 300 + 20075.17527228661, 1e-6);
    EXPECT_EQ(cam.view_size, 15000);
    EXPECT_NEAR(cam.orientation[3], 0.8194911538891424, 1e-12);

    // A fixed orientation leaves the eye on the default direction from the centre.
    s.fixed_orientation = true;
    s.orientation[0] = 1;
    s.orientation[3] = 0;
    cam = simulate::frame_camera(s, centre);
    EXPECT_EQ(cam.orientation[0], 1);
    EXPECT_EQ(cam.orientation[3], 0);
    EXPECT_NEAR(cam.eye[2], 300 + 20075.17527228661, 1e-6);

    // Fixed angles move both the eye and the orientation; a fixed centre replaces the scene's.
    s = simulate::RenderSettings{};
    s.fixed_angles = true;
    s.azimuth = 0;
    s.elevation = 0;
    s.fixed_centre = true;
    s.view_size = 500;
    cam = simulate::frame_camera(s, centre);
    EXPECT_NEAR(cam.eye[0], 35000, 1e-6);
    EXPECT_NEAR(cam.eye[1], 0, 1e-6);
    EXPECT_NEAR(cam.eye[2], 0, 1e-6);
    EXPECT_EQ(cam.view_size, 500);
    double q[4];
    simulate::look_at_quaternion(0, 0, q);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(cam.orientation[k], q[k]);

    // A fixed eye is taken as it is; without a scene box the centre is the origin.
    s = simulate::RenderSettings{};
    s.fixed_eye = true;
    s.eye[0] = 1;
    s.eye[1] = 2;
    s.eye[2] = 3;
    cam = simulate::frame_camera(s, nullptr);
    EXPECT_EQ(cam.eye[0], 1);
    EXPECT_EQ(cam.eye[2], 3);
    EXPECT_EQ(cam.centre[0], 0);
}

}  // namespace

// Points, normals and frames of a table of surfaces against the rhino3dm package (Node), which
// scripts/install-deps.sh installs; skipped, saying why, where Node or the package is missing.
#include <brepkit/brepkit.h>

#include <gtest/gtest.h>

#include "rhino3dm_peer.h"

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The directory comes from a macro set by the build, so the script is found whatever directory the
// test runs in.
const std::string kSurfaceDir = BK_SURFACE_TEST_DIR;

// The same net as the reference script's.
ON_NurbsSurface nurbs(bool rational, const std::vector<double> &knots) {
    // Order 4 needs n + 2 knots for n control points, so six knots give a 4 x 4 net.
    const int n = static_cast<int>(knots.size()) - 2;
    ON_NurbsSurface s(3, rational, 4, 4, n, n);
    for (int dir = 0; dir < 2; ++dir)
        for (int k = 0; k < s.KnotCount(dir); ++k) s.SetKnot(dir, k, knots[static_cast<size_t>(k)]);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double x = i + 0.2 * j, y = j - 0.1 * i * i, z = std::sin(1.3 * i) * std::cos(0.7 * j) + 0.1 * i * j;
            const double w = rational ? 1.0 + 0.25 * ((i + 2 * j) % 5) : 1.0;
            // Coordinates are stored multiplied by the weight, so both variants share the same
            // points in space.
            s.SetCV(i, j, ON_4dPoint(x * w, y * w, z * w, w));
        }
    return s;
}

// The keys are the names that begin the reference's output lines; a name missing here fails the
// test.
std::map<std::string, std::unique_ptr<ON_Surface>> surface_table() {
    std::map<std::string, std::unique_ptr<ON_Surface>> t;
    t["bicubic"] = std::make_unique<ON_NurbsSurface>(nurbs(false, {0, 0, 0, 1, 1, 1}));
    t["rational"] = std::make_unique<ON_NurbsSurface>(nurbs(true, {0, 0, 0, 1, 1, 1}));
    t["two-span"] = std::make_unique<ON_NurbsSurface>(nurbs(true, {0, 0, 0, 0.5, 1, 1, 1}));
    // The reference's line curve runs over [0, length].
    auto rev = std::make_unique<ON_RevSurface>();
    const ON_Line profile(ON_3dPoint(2, 0, 0), ON_3dPoint(1, 0, 3));
    // The profile's domain is set to [0, sqrt(10)], its length, so that a reference parameter
    // means the same point on it.
    EXPECT_TRUE(rev->Create(new ON_LineCurve(profile, 0.0, profile.Length()),
                            ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1))));
    t["revolved"] = std::move(rev);
    return t;
}

}  // namespace

TEST(BkRhino3dm, PointsNormalsAndFramesAgreeWithTheReference) {
    std::string why;
    const std::string npm_dir = rhino3dm_peer::npm_dir(&why);
    if (npm_dir.empty()) GTEST_SKIP() << why;
    int status = 0;
    // Paths are put in single quotes because the command is one string, and a space in a path
    // would otherwise split it.
    const std::string text =
        rhino3dm_peer::run("node '" + kSurfaceDir + "/rhino3dm_reference.js' '" + npm_dir + "'", &status);
    ASSERT_EQ(status, 0) << "the reference script failed";

    const auto table = surface_table();
    std::istringstream lines(text);
    std::string line;
    int compared = 0;
    // Each line holds a name, u, v and 18 numbers. A short or malformed line, even a blank one,
    // sets the stream's fail bit and stops the test.
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string name;
        double u, v, ref[18];
        in >> name >> u >> v;
        for (double &x : ref) in >> x;
        ASSERT_FALSE(in.fail()) << line;
        const auto found = table.find(name);
        ASSERT_NE(found, table.end()) << name;
        const ON_Surface &s = *found->second;
        ON_Plane frame;
        const ON_3dPoint p = s.PointAt(u, v);
        const ON_3dVector n = s.NormalAt(u, v);
        ASSERT_TRUE(s.FrameAt(u, v, frame));
        // The order must match the script's: point, normal, origin, then the x, y and z axes.
        // Value 12 in a failure message is thus the y axis's x.
        const double ours[18] = {p.x, p.y, p.z, n.x, n.y, n.z,
                                 frame.origin.x, frame.origin.y, frame.origin.z,
                                 frame.xaxis.x, frame.xaxis.y, frame.xaxis.z,
                                 frame.yaxis.x, frame.yaxis.y, frame.yaxis.z,
                                 frame.zaxis.x, frame.zaxis.y, frame.zaxis.z};
        // The tolerance is relative above 1 and absolute below: 5e-12 for a reference of 5, 1e-12
        // for 0.2.
        for (int k = 0; k < 18; ++k)
            EXPECT_NEAR(ours[k], ref[k], 1e-12 * std::max(1.0, std::fabs(ref[k])))
                << name << " at (" << u << ", " << v << "), value " << k;
        ++compared;
    }
    // Without this count, empty output with status 0 would pass with nothing compared.
    EXPECT_GT(compared, 0) << "the reference wrote nothing";
}

// Debug-mode words, number lists and the look-at camera of recorded frames.

#include "sim_render.h"

#include <cmath>
#include <sstream>

#include "simulate.h"

namespace simulate {

// Turns option text into debug bits and numbers, and settings into the camera of a frame. Bad
// debug words raise an exception, while a bad number list is only reported by the return value.
// The camera's orientation and its eye both derive from one azimuth and elevation through the same
// direction vector, so by default the eye sits on the line it looks along; fixing either one
// leaves the other as it was.
int parse_debug_mode(const std::string &text) {
    if (text.empty()) return 0;
    int bits = 0;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // Items are compared exactly, with no trimming: "aabb,ray" gives 1 | 4 = 5, but "aabb,
        // ray" raises because of the blank.
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item == "aabb")
            bits |= kDebugAabb;
        else if (item == "contact")
            bits |= kDebugContact;
        else if (item == "ray")
            bits |= kDebugRay;
        else
            throw InvalidSimulationError("invalid debug mode");
        if (comma == std::string::npos) break;
        start = comma + 1;  // a trailing comma leaves an empty last item, which fails above
    }
    return bits;
}

// Commas become blanks, so repeated separators count as one: "1,,2" reads as 1 and 2. On failure
// the numbers read before the bad one are already in out.
bool parse_number_list(const char *text, double *out, int count) {
    if (!text || !out) return false;
    std::string copy(text);
    for (char &c : copy)
        if (c == ',') c = ' ';
    std::istringstream in(copy);
    for (int k = 0; k < count; ++k)
        if (!(in >> out[k])) return false;
    return true;
}

namespace {

constexpr double kDegree = M_PI / 180.0;

struct Vec {
    double x, y, z;
};

Vec cross(const Vec &a, const Vec &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double length(const Vec &v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Unit vector from the looked-at point toward the eye: azimuth 0 is +X, azimuth 90 is +Y,
// elevation 90 is +Z.
Vec direction(double az, double el) {
    const double a = az * kDegree, e = el * kDegree;
    return {std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
}

}  // namespace

void look_at_quaternion(double az, double el, double q[4]) {
    const Vec d = direction(az, el);
    Vec f{-d.x, -d.y, -d.z};
    const double fl = length(f);
    // The negated test also catches NaN angles, which yield the identity rotation.
    if (!(fl >= 1e-10)) {
        q[0] = q[1] = q[2] = 0;
        q[3] = 1;
        return;
    }
    f = {f.x / fl, f.y / fl, f.z / fl};
    Vec r = cross(f, {0, 0, 1});
    const double rl = length(r);
    // Looking straight up or down makes f parallel to Z and the cross product vanish, so +X serves
    // as the right-hand axis. At elevation 90 this gives the identity matrix and q = (0, 0, 0, 1).
    r = rl < 1e-10 ? Vec{1, 0, 0} : Vec{r.x / rl, r.y / rl, r.z / rl};
    const Vec u = cross(r, f);
    // Rows r, u and -f.
    const double m[3][3] = {{r.x, r.y, r.z}, {u.x, u.y, u.z}, {-f.x, -f.y, -f.z}};
    // Each branch divides by a root taken from the trace or the largest diagonal term, which keeps
    // the divisor well away from zero. Azimuth 0, elevation 0 has trace 0 and equal diagonals, so
    // the last branch runs with s = 2 and gives (0.5, 0.5, 0.5, -0.5).
    const double t = m[0][0] + m[1][1] + m[2][2];
    double x, y, z, w;
    if (t > 0) {
        const double s = 0.5 / std::sqrt(t + 1);
        w = 0.25 / s;
        x = (m[2][1] - m[1][2]) * s;
        y = (m[0][2] - m[2][0]) * s;
        z = (m[1][0] - m[0][1]) * s;
    } else if (m[0][0] > m[2][2] && m[0][0] > m[1][1]) {
        const double s = 2 * std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]);
        w = (m[2][1] - m[1][2]) / s;
        x = 0.25 * s;
        y = (m[0][1] + m[1][0]) / s;
        z = (m[0][2] + m[2][0]) / s;
    } else if (m[1][1] > m[2][2]) {
        const double s = 2 * std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]);
        w = (m[0][2] - m[2][0]) / s;
        x = (m[0][1] + m[1][0]) / s;
        y = 0.25 * s;
        z = (m[1][2] + m[2][1]) / s;
    } else {
        const double s = 2 * std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]);
        w = (m[1][0] - m[0][1]) / s;
        x = (m[0][2] + m[2][0]) / s;
        y = (m[1][2] + m[2][1]) / s;
        z = 0.25 * s;
    }
    q[0] = x;
    q[1] = y;
    q[2] = z;
    q[3] = w;
}

// The angles still place the eye when the orientation is fixed. A null scene_centre means the
// origin unless the settings fix the centre.
FrameCamera frame_camera(const RenderSettings &settings, const double scene_centre[3]) {
    FrameCamera cam{};
    const double az = settings.fixed_angles ? settings.azimuth : 225;
    const double el = settings.fixed_angles ? settings.elevation : 35;
    if (settings.fixed_orientation) {
        for (int k = 0; k < 4; ++k) cam.orientation[k] = settings.orientation[k];
    } else {
        look_at_quaternion(az, el, cam.orientation);
    }
    for (int k = 0; k < 3; ++k)
        cam.centre[k] = settings.fixed_centre ? settings.centre[k]
                                              : (scene_centre ? scene_centre[k] : 0.0);
    if (settings.fixed_eye) {
        for (int k = 0; k < 3; ++k) cam.eye[k] = settings.eye[k];
    } else {
        // With the default angles 225 and 35 the eye lies about (-20273, -20273, 20075) mm from
        // the centre, which must already be set here.
        const Vec d = direction(az, el);
        cam.eye[0] = cam.centre[0] + kChaseDistance * d.x;
        cam.eye[1] = cam.centre[1] + kChaseDistance * d.y;
        cam.eye[2] = cam.centre[2] + kChaseDistance * d.z;
    }
    cam.view_size = settings.view_size;
    return cam;
}

}  // namespace simulate

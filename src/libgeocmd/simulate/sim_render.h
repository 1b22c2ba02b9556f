#pragma once
// What the simulate command reads from its options before a world exists: the debug bits, the
// number lists of the fixed-view options, and the camera of a recorded frame.

#include <string>

namespace simulate {

/// Debug-drawing bits.
constexpr int kDebugAabb = 1;
constexpr int kDebugContact = 2;
constexpr int kDebugRay = 4;

/// The bits of a text of comma-separated words "aabb", "contact" and "ray" (empty: 0); raises
/// "invalid debug mode" for any other item, an empty one included.
int parse_debug_mode(const std::string &text);

/// Reads count (2, 3 or 4) numbers separated by commas or blanks into out; true when all count
/// were read (anything after them is ignored). A null text gives false.
bool parse_number_list(const char *text, double *out, int count);

/// How frames are rendered and encoded: size, rate, output file and the fixed-view settings.
struct RenderSettings {
    std::string output;
    int width = 1280;
    int height = 720;
    int fps = 24;
    bool fixed_orientation = false;
    double orientation[4] = {0, 0, 0, 1};  // quaternion x, y, z, w
    bool fixed_angles = false;
    double azimuth = 225;    // degrees
    double elevation = 35;   // degrees
    bool fixed_eye = false;
    double eye[3] = {0, 0, 0};     // millimetres
    bool fixed_centre = false;
    double centre[3] = {0, 0, 0};  // millimetres
    bool fixed_size = false;
    double view_size = 15000;      // millimetres
};

/// The camera of one frame.
struct FrameCamera {
    double orientation[4];  // quaternion x, y, z, w
    double centre[3];
    double eye[3];
    double view_size;
};

/// Distance of the chase camera's eye from the point it looks at, millimetres.
constexpr double kChaseDistance = 35000;

/// The quaternion (x, y, z, w) of a camera looking along -(direction of azimuth az and
/// elevation el, degrees) with +Z up.
void look_at_quaternion(double az, double el, double q[4]);

/// The camera of a frame; scene_centre is the centre of the scene's box (used unless the
/// settings fix the centre).
FrameCamera frame_camera(const RenderSettings &settings, const double scene_centre[3]);

}  // namespace simulate

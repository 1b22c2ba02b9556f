// Comparison of the scene data of two renderings, and ray-query scripts that fire one ray
// through each pixel where the two pictures differ.
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include <icv/diff.h>
#include <zn/mat.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "icv_private.h"

namespace {

// The tolerance is absolute, not relative. Doubles of 8 and above lie more than 1e-15 apart, so
// for such values the test amounts to exact equality, while smaller ones may differ in their last
// bits.
constexpr double kCameraTolerance = 1e-15;

// Appends to the buffer when there is one.
template <typename... Args>
void report(zu_vls *vls, const char *fmt, Args... args) {
    if (vls) zu_vls_printf(vls, fmt, args...);
}

// Compares one pair of optional strings; true when they differ.
bool compare_text(zu_vls *vls, const char *key, const char *a, const char *b) {
    // Two missing strings count as equal and add nothing to the report. A missing string against
    // an empty one counts as a difference.
    if (!a && !b) return false;
    if (a && b) {
        if (zu_strcmp(a, b) == 0) {
            report(vls, "%s: '%s' (same)\n", key, a);
            return false;
        }
        report(vls, "%s: '%s' vs '%s'\n", key, a, b);
    } else if (a) {
        report(vls, "%s: '%s' vs (none)\n", key, a);
    } else {
        report(vls, "%s: (none) vs '%s'\n", key, b);
    }
    return true;
}

// The 22 camera numbers in their fixed order.
std::vector<double> camera_values(const icv_render_info *r) {
    // The list always holds 16 + 3 + 3 values, so two lists can be compared index by index without
    // a length check.
    std::vector<double> v(r->viewrotscale, r->viewrotscale + 16);
    v.insert(v.end(), r->eye_model, r->eye_model + 3);
    v.push_back(r->viewsize);
    v.push_back(r->aspect);
    v.push_back(r->perspective);
    return v;
}

// Script text of a scene string: control characters (line ends among them) become '?', so
// that the text cannot end the comment it is written in.
std::string script_text(const char *s) {
    std::string out(s);
    // The cast to unsigned char keeps bytes from 0x80 up, such as UTF-8 text, from looking
    // negative and being replaced where char is signed.
    for (char &c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

// Scales v to length 1 in place: (0, 3, 4) becomes (0, 0.6, 0.8). A vector already close to unit
// length is left untouched, and one of almost no length becomes zero rather than being divided by
// a tiny number.
void unitize(double v[3]) {
    const double len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (fabs(len2 - 1.0) < 1.1920928955078125e-7) return;
    const double len = sqrt(len2);
    if (len < 2.220446049250313e-16) {
        v[0] = v[1] = v[2] = 0;
        return;
    }
    for (int i = 0; i < 3; i++) v[i] /= len;
}

struct Diff {
    size_t col, row;
    int rgb1[3], rgb2[3];
};

// The camera of one picture: the view-to-model matrix and what the rays need.
struct Camera {
    mat_t V;
    double aspect;
    double dir[3];
};

// Model-to-view of the render information; false when it cannot be inverted.
bool make_camera(const icv_render_info *r, size_t W, size_t H, Camera *cam) {
    mat_t M, T, m2v;
    for (int i = 0; i < 16; i++) M[i] = r->viewrotscale[i];
    // The homogeneous scale makes view x run from -1 to 1 across viewsize. With a viewsize of 200,
    // w is 100, so a point 100 units sideways from the eye lands at x = 1.
    M[15] = r->viewsize / 2.0;
    for (int i = 0; i < 16; i++) T[i] = (i % 5 == 0) ? 1.0 : 0.0;
    // T moves the eye to the origin. It is the right-hand factor of the product, so it acts before
    // the rotation and the view turns about the eye.
    T[3] = -r->eye_model[0];
    T[7] = -r->eye_model[1];
    T[11] = -r->eye_model[2];
    zn_mat_mul(m2v, M, T);
    // The first inversion serves only for its return value; probe is then dropped and V is filled
    // by the second call.
    mat_t probe;
    if (!zn_mat_inverse(probe, m2v)) return false;
    zn_mat_inv(cam->V, m2v);
    cam->aspect = r->aspect > 0 ? r->aspect : double(W) / double(H);
    const double *V = cam->V;
    // The third column of V is the view's z axis in model space, and the camera looks along its
    // negative. V[15] is positive for a positive viewsize, so dividing by it keeps the direction.
    for (int i = 0; i < 3; i++) cam->dir[i] = -V[4 * i + 2] / V[15];
    unitize(cam->dir);
    return true;
}

void write_script(FILE *fp, const icv_render_info *r, const Camera &cam, size_t W, size_t H,
                  const std::vector<Diff> &diffs) {
    const std::string db = r->db_filename ? script_text(r->db_filename) : std::string();
    const std::string objs = r->objects ? script_text(r->objects) : std::string();
    fprintf(fp, "# vedu shotlines for differing pixels\n");
    if (r->db_filename) fprintf(fp, "# database: %s\n", db.c_str());
    if (r->objects) fprintf(fp, "# objects:  %s\n", objs.c_str());
    fprintf(fp, "#\n");
    // This line is itself a script comment, so it too must use the cleaned strings.
    fprintf(fp, "# Usage: vedu -f <this_file> %s %s\n", r->db_filename ? db.c_str() : "model.g",
            r->objects ? objs.c_str() : "[objects...]");
    fprintf(fp, "#\n");
    // In a parallel view this one direction holds for every ray below; in perspective each pixel
    // block sets its own.
    fprintf(fp, "dir %.17g %.17g %.17g\n\n", cam.dir[0], cam.dir[1], cam.dir[2]);

    const double *V = cam.V;
    const double a = cam.aspect;
    const bool perspective = r->perspective > 0;
    double p0[3] = {0, 0, 0}, dx[3] = {0, 0, 0}, dy[3] = {0, 0, 0};
    double D = 0;
    if (!perspective) {
        const hvect_t corner = {-1.0, -1.0 / a, 0.0, 1.0};
        hvect_t h;
        zn_matXvec(h, V, corner);
        for (int i = 0; i < 3; i++) p0[i] = h[i] / h[3];
        // Model units per pixel: viewsize 200, W 100, H 50 and aspect 2 give 2 both ways. The
        // columns of V used below already have unit length when viewrotscale is a pure rotation,
        // so they need no division by V[15].
        const double sx = r->viewsize / double(W), sy = r->viewsize / (a * double(H));
        for (int i = 0; i < 3; i++) {
            dx[i] = sx * V[4 * i];
            dy[i] = sy * V[4 * i + 1];
        }
    } else {
        // Distance from the eye to an image plane of half-width 1, with the angle in degrees
        // spanning the width: 90 degrees gives D = 1.
        D = 1.0 / tan(r->perspective * 0.017453292519943295 * 0.5);
    }
    for (const Diff &d : diffs) {
        fprintf(fp, "# pixel col=%zu row=%zu  rgb1=(%d,%d,%d) rgb2=(%d,%d,%d)\n", d.col, d.row,
                d.rgb1[0], d.rgb1[1], d.rgb1[2], d.rgb2[0], d.rgb2[1], d.rgb2[2]);
        if (!perspective) {
            double p[3];
            // Each point is worked out from p0 directly, not by stepping from the last one, so
            // rounding errors do not build up across the picture.
            for (int i = 0; i < 3; i++)
                p[i] = p0[i] + double(d.col) * dx[i] + double(d.row) * dy[i];
            fprintf(fp, "xyz %.17g %.17g %.17g\n", p[0], p[1], p[2]);
        } else {
            // Pixel centres in view units: with W 4, columns 0 and 3 give X = -0.75 and 0.75. Y
            // runs between -1/a and 1/a, so H 2 and aspect 2 put row 0 at -0.25.
            const double X = (double(d.col) + 0.5) * 2.0 / double(W) - 1.0;
            const double Y = (double(d.row) + 0.5) * 2.0 / (a * double(H)) - 1.0 / a;
            double dir[3];
            // The translation column of V is left out because this is a direction, not a point.
            for (int i = 0; i < 3; i++)
                dir[i] = (V[4 * i] * X + V[4 * i + 1] * Y + V[4 * i + 2] * -D) / V[15];
            unitize(dir);
            fprintf(fp, "xyz %.17g %.17g %.17g\n", r->eye_model[0], r->eye_model[1],
                    r->eye_model[2]);
            fprintf(fp, "dir %.17g %.17g %.17g\n", dir[0], dir[1], dir[2]);
        }
        fprintf(fp, "s\n\n");
    }
}

}  // namespace

// Returns -1 when neither image has render information, 0 when everything compared agrees and 1
// otherwise. A null image is treated like one without render information, and vls may be null when
// only the result matters.
int icv_diff_render_info(const icv_image *img1, const icv_image *img2, struct zu_vls *vls) {
    const icv_render_info *r1 = img1 ? img1->render_info : nullptr;
    const icv_render_info *r2 = img2 ? img2->render_info : nullptr;
    if (!r1 && !r2) return -1;
    int ret = 0;
    if (compare_text(vls, "db_filename", r1 ? r1->db_filename : nullptr,
                     r2 ? r2->db_filename : nullptr))
        ret = 1;
    if (compare_text(vls, "objects", r1 ? r1->objects : nullptr, r2 ? r2->objects : nullptr))
        ret = 1;
    if (r1 && r2) {
        const std::vector<double> a = camera_values(r1), b = camera_values(r2);
        bool differs = false;
        // The negated test makes a NaN on either side count as a difference.
        for (size_t i = 0; i < a.size(); i++)
            if (!(fabs(a[i] - b[i]) <= kCameraTolerance)) differs = true;
        if (!differs) {
            report(vls, "camera: identical\n");
            return ret;
        }
        // The numbers printed leave out the rotation matrix and the aspect, so a camera can be
        // reported as different while all the values shown agree.
        report(vls, "camera: DIFFERS\n");
        report(vls, "  img1 eye_model: (%.17g, %.17g, %.17g)\n", r1->eye_model[0],
               r1->eye_model[1], r1->eye_model[2]);
        report(vls, "  img2 eye_model: (%.17g, %.17g, %.17g)\n", r2->eye_model[0],
               r2->eye_model[1], r2->eye_model[2]);
        report(vls, "  img1 viewsize=%.17g  img2 viewsize=%.17g\n", r1->viewsize, r2->viewsize);
        report(vls, "  img1 perspective=%.17g  img2 perspective=%.17g\n", r1->perspective,
               r2->perspective);
        return 1;
    }
    report(vls, r1 ? "camera: img1 has camera data, img2 does not\n"
                   : "camera: img2 has camera data, img1 does not\n");
    return 1;
}

// Returns the number of differing pixels, or -1 when no script can be written. Each output is
// checked separately, so one unusable camera does not stop the other script. The streams stay open
// for the caller.
int icv_diff_vedu_shots(const icv_image *img1, const icv_image *img2, FILE *fp1, FILE *fp2) {
    if (!img1 || !img2 || img1->magic != ICV_IMAGE_MAGIC || img2->magic != ICV_IMAGE_MAGIC ||
        (!fp1 && !fp2))
        return -1;
    if (img1->width != img2->width || img1->height != img2->height) {
        zu_log("icv_diff_vedu_shots: images must be the same size\n");
        return -1;
    }
    const size_t W = img1->width, H = img1->height;
    const icv_image *imgs[2] = {img1, img2};
    FILE *fps[2] = {fp1, fp2};
    // From here on a null entry in fps marks a dropped output, and every later step tests it
    // first.
    for (int k = 0; k < 2; k++)
        if (fps[k] && !imgs[k]->render_info) {
            zu_log("icv_diff_vedu_shots: img%d has no render_info \xe2\x80\x93 cannot write img%d "
                   "vedu script\n",
                   k + 1, k + 1);
            fps[k] = nullptr;
        }
    if (!fps[0] && !fps[1]) {
        zu_log("icv_diff_vedu_shots: neither active output has render_info \xe2\x80\x93 cannot "
               "compute rays\n");
        return -1;
    }
    // Written as a negated test so that NaN is refused along with zero and negative sizes, before
    // make_camera uses viewsize as a scale.
    for (int k = 0; k < 2; k++)
        if (fps[k] && !(imgs[k]->render_info->viewsize > 0)) {
            zu_log("icv_diff_vedu_shots: img%d render_info has invalid viewsize (%g)\n", k + 1,
                   imgs[k]->render_info->viewsize);
            fps[k] = nullptr;
        }
    if (!fps[0] && !fps[1]) return -1;
    // An entry is filled only where fps[k] is still set, and must not be read otherwise.
    Camera cams[2];
    for (int k = 0; k < 2; k++)
        if (fps[k] && !make_camera(imgs[k]->render_info, W, H, &cams[k])) {
            zu_log("icv_diff_vedu_shots: img%d render_info has a singular camera\n", k + 1);
            fps[k] = nullptr;
        }
    if (!fps[0] && !fps[1]) return -1;

    uint8_t *d1 = icv_rgb_bytes(img1);
    uint8_t *d2 = icv_rgb_bytes(img2);
    if (!d1 || !d2) {
        if (d1) zu_free(d1, "icv_diff_vedu d1");
        if (d2) zu_free(d2, "icv_diff_vedu d2");
        return -1;
    }
    // Gathered once in row order, so both scripts list the same pixels in the same sequence, each
    // with its own camera's rays.
    std::vector<Diff> diffs;
    for (size_t row = 0; row < H; row++)
        for (size_t col = 0; col < W; col++) {
            const uint8_t *p1 = d1 + (row * W + col) * 3, *p2 = d2 + (row * W + col) * 3;
            if (p1[0] == p2[0] && p1[1] == p2[1] && p1[2] == p2[2]) continue;
            diffs.push_back({col, row, {p1[0], p1[1], p1[2]}, {p2[0], p2[1], p2[2]}});
        }
    zu_free(d1, "icv_diff_vedu d1");
    zu_free(d2, "icv_diff_vedu d2");
    // With no differing pixels a script still gets its header and direction, but no rays.
    for (int k = 0; k < 2; k++)
        if (fps[k]) write_script(fps[k], imgs[k]->render_info, cams[k], W, H, diffs);
    return static_cast<int>(diffs.size());
}

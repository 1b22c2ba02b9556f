// Shape tests over nine frames of a patch, polyline approximation of curves, and the zero test.
#include <nurbsolid/surface_services.h>

#include <cmath>
#include <vector>

namespace {

// True when every listed pair of unit vectors has a dot product of at least tol.
template <class Axis>
bool pairs_agree(const ON_Plane *frames, const int (*pairs)[2], int count, double tol, Axis axis) {
    for (int k = 0; k < count; ++k)
        if (axis(frames[pairs[k][0]]) * axis(frames[pairs[k][1]]) < tol) return false;
    return true;
}

// Compares all 36 pairs of the nine frames, by normals or by x axes. The axes are unit vectors, so
// tol is the cosine of the largest angle allowed: 0.98 admits about 11 degrees.
bool all_pairs_agree(const ON_Plane *frames, double tol, bool normals) {
    for (int i = 0; i < 9; ++i)
        for (int j = i + 1; j < 9; ++j) {
            const double d = normals ? frames[i].zaxis * frames[j].zaxis : frames[i].xaxis * frames[j].xaxis;
            if (d < tol) return false;
        }
    return true;
}

const ON_3dVector &normal_of(const ON_Plane &p) { return p.zaxis; }
const ON_3dVector &u_dir_of(const ON_Plane &p) { return p.xaxis; }

// Neither table mentions frame 4, so that frame counts only in the tests over all pairs.
constexpr int kPairsU[4][2] = {{0, 1}, {2, 3}, {5, 7}, {6, 8}};
constexpr int kPairsV[4][2] = {{0, 3}, {1, 2}, {5, 6}, {7, 8}};

// Next normalised parameter from s whose chord is within limit; 0 when the search gives up.
double step_search(const ON_Curve *curve, const ON_Interval &dom, double s, double step, int depth, double limit) {
    for (;;) {
        // The last step is shortened to land exactly on the end of the domain.
        if (s + step > 1.0) step = 1.0 - s;
        const ON_3dPoint a = curve->PointAt(dom.ParameterAt(s));
        const ON_3dPoint b = curve->PointAt(dom.ParameterAt(s + step));
        // With depth starting at 0, at most five halvings are accepted, so a step of 0.05 can
        // shrink to 0.0015625. Beyond that the halving still runs until a chord fits, but the
        // answer is 0.
        if (a.DistanceTo(b) <= limit) return depth < 6 ? s + step : 0.0;
        step *= 0.5;
        ++depth;
    }
}

}  // namespace

// Both bounds are excluded: x equal to tol is not near zero, a tol of 0 accepts nothing, and NaN
// gives false.
bool ON_NearZero(double x, double tol) { return -tol < x && x < tol; }

bool ON_Surface_IsFlat(const ON_Plane *frames, double tol) { return all_pairs_agree(frames, tol, true); }

bool ON_Surface_IsStraight(const ON_Plane *frames, double tol) { return all_pairs_agree(frames, tol, false); }

bool ON_Surface_IsFlat_U(const ON_Plane *frames, double tol) {
    return pairs_agree(frames, kPairsU, 4, tol, normal_of) && pairs_agree(frames, kPairsU, 4, tol, u_dir_of);
}

bool ON_Surface_IsFlat_V(const ON_Plane *frames, double tol) {
    return pairs_agree(frames, kPairsV, 4, tol, normal_of) && pairs_agree(frames, kPairsV, 4, tol, u_dir_of);
}

// Returns the number of points, or 0 for a null argument. The points are gathered locally, and
// polyline is replaced only at the end.
int ON_Curve_PolyLine_Approx(ON_Polyline *polyline, const ON_Curve *curve, double tol) {
    if (!polyline || !curve) return 0;
    const ON_Interval dom = curve->Domain();
    ON_Polyline pts;
    if (curve->IsLinear(2.3283064365386963e-10)) {
        pts.Append(curve->PointAt(dom.ParameterAt(0.0)));
        pts.Append(curve->PointAt(dom.ParameterAt(1.0)));
        *polyline = pts;
        return 2;
    }
    pts.Append(curve->PointAt(dom.ParameterAt(0.0)));
    double s = 0.0;
    int k = 0;
    while (s < 1.0 && k <= 100) {
        double next = 0.0;
        bool found = false;
        // While k is 0 each step is searched afresh from 0.05. The first failed search raises k,
        // which ends the searching for good.
        if (k == 0) {
            next = step_search(curve, dom, s, 0.05, 0, 100.0 * tol);
            found = !ON_NearZero(next, 1e-77);
        }
        if (!found) {
            ++k;
            // The steps grow with k: from s = 0, k = 1 gives 0.01 and k = 2 gives 0.0298. At k =
            // 100 the step covers all that is left, so the walk reaches the end.
            next = s + k * (1.0 - s) / 100.0;
        }
        pts.Append(curve->PointAt(dom.ParameterAt(next)));
        s = next;
    }
    *polyline = pts;
    return pts.Count();
}

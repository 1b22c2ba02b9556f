// Blade sections: the radial chord table, the chordwise ordinate profiles and the points of the
// upper and lower blade surfaces.
#include "propeller.h"

#include <algorithm>
#include <cmath>

namespace propeller {

// Each row holds a radius fraction and the two coefficients of the chord formula in
// blade_surface_point. The search there needs the fractions in ascending order. The zeros in the
// last row shrink the chord to nothing at the tip.
const std::vector<ChordRow> &radial_chord_table()
{
    static const std::vector<ChordRow> table = {
        {0.2, 0.052, 0.62}, {0.3, 0.063, 0.73},  {0.4, 0.073, 0.835},
        {0.5, 0.081, 0.925}, {0.6, 0.086, 0.995}, {0.7, 0.087, 1.03},
        {0.8, 0.082, 1.025}, {0.9, 0.067, 0.95},  {1.0, 0.0, 0.0},
    };
    return table;
}

// Profiles ascend by key, and the rows of each ascend by p from -0.5 to 0.5; both searches rely on
// that. Profiles may sample different chord positions, because each is interpolated by itself
// before two are blended. Ordinates are zero at both ends.
const std::vector<OrdinateProfile> &ordinate_profiles()
{
    static const std::vector<OrdinateProfile> profiles = {
        {0.2,
         {{-0.5, 0, 0}, {-0.45, 0.211, -0.015}, {-0.4, 0.356, -0.022}, {-0.3, 0.513, -0.018},
          {-0.2, 0.522, 0}, {0.0, 0.462, 0}, {0.2, 0.3765, 0}, {0.4, 0.2306, 0},
          {0.45, 0.1467, 0}, {0.5, 0, 0}}},
        {0.4,
         {{-0.5, 0, 0}, {-0.45, 0.198, -0.008}, {-0.4, 0.334, -0.011}, {-0.3, 0.498, -0.005},
          {-0.15, 0.515, 0}, {0.0, 0.471, 0}, {0.2, 0.362, 0}, {0.4, 0.211, 0},
          {0.45, 0.122, 0}, {0.5, 0, 0}}},
        {0.6,
         {{-0.5, 0, 0}, {-0.45, 0.176, 0}, {-0.4, 0.298, 0}, {-0.3, 0.452, 0}, {-0.1, 0.502, 0},
          {0.0, 0.48, 0}, {0.2, 0.342, 0}, {0.4, 0.185, 0}, {0.45, 0.098, 0}, {0.5, 0, 0}}},
        {0.8,
         {{-0.5, 0, 0}, {-0.4, 0.241, 0}, {-0.3, 0.385, 0}, {-0.2, 0.462, 0}, {0.0, 0.5, 0},
          {0.2, 0.441, 0}, {0.3, 0.362, 0}, {0.4, 0.165, 0}, {0.45, 0.082, 0}, {0.5, 0, 0}}},
        {1.0, {{-0.5, 0, 0}, {0.5, 0, 0}}},
    };
    return profiles;
}

// Linear interpolation between neighbouring rows, holding the end values outside the range. In the
// first profile, u = 0.1 lies halfway between 0.462 and 0.3765 and gives 0.41925 for the upper
// side.
double interpolate_ordinate(const std::vector<OrdinateRow> &rows, int column, double u)
{
    if (rows.empty())
        throw PropellerError("invalid Wageningen ordinate profile");
    auto value = [column](const OrdinateRow &r) { return column == SIDE_UPPER ? r.upper : r.lower; };
    if (u <= rows.front().p)
        return value(rows.front());
    if (u >= rows.back().p)
        return value(rows.back());
    for (std::size_t j = 0; j + 1 < rows.size(); ++j) {
        const OrdinateRow &a = rows[j], &b = rows[j + 1];
        if (a.p <= u && u <= b.p) {
            if (b.p - a.p <= 0)
                throw PropellerError("invalid Wageningen chord fraction ordering");
            return value(a) + (u - a.p) / (b.p - a.p) * (value(b) - value(a));
        }
    }
    // Reached by a NaN, which fails the two end checks and every bracket test.
    throw PropellerError("unable to bracket Wageningen chord fraction");
}

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// Interpolates along the chord in the two profiles around q, then blends the results by radius.
// For q = 0.5 and s = 0 on the upper side, 0.471 and 0.48 give 0.4755. A q below the first key
// uses the first profile unchanged.
double ordinate_value(int side, double q, double s)
{
    const auto &profiles = ordinate_profiles();
    const double qc = std::clamp(q, profiles.front().key, profiles.back().key);
    const double u = std::clamp(s, -0.5, 0.5);
    if (qc <= profiles.front().key)
        return interpolate_ordinate(profiles.front().rows, side, u);
    if (qc >= profiles.back().key)
        return interpolate_ordinate(profiles.back().rows, side, u);
    for (std::size_t j = 0; j + 1 < profiles.size(); ++j) {
        const OrdinateProfile &a = profiles[j], &b = profiles[j + 1];
        if (a.key <= qc && qc <= b.key) {
            double va = interpolate_ordinate(a.rows, side, u);
            double vb = interpolate_ordinate(b.rows, side, u);
            return va + (qc - a.key) / (b.key - a.key) * (vb - va);
        }
    }
    throw PropellerError("unable to bracket Wageningen chord fraction");
}

}  // namespace

// Here q is the radius as a fraction of the tip radius, s runs along the chord from -0.5 to 0.5,
// and phase is the blade's angle in radians. q must be above zero, since the pitch and chord
// angles divide by r.
Point3 blade_surface_point(const PropellerOptions &o, int side, double q, double s, double phase)
{
    const double D = o.diameter;
    const double Z = o.blades;
    // Chord terms, the table clamped to its own range.
    const double e = std::clamp(q, 0.2, 1.0);
    // These repeat the table's first row and serve stations at or inside 0.2, such as the overlap
    // station, so the two must be changed together.
    double a = 0.052, b = 0.62;
    if (e > 0.2) {
        const auto &t = radial_chord_table();
        for (std::size_t j = 0; j + 1 < t.size(); ++j) {
            if (t[j].q <= e && e <= t[j + 1].q) {
                double f = (e - t[j].q) / (t[j + 1].q - t[j].q);
                a = t[j].a + f * (t[j + 1].a - t[j].a);
                b = t[j].b + f * (t[j + 1].b - t[j].b);
                break;
            }
        }
    }
    // With D = 1000, Z = 4, an area ratio of 0.65 and q = 0.7, this is 1000 * (0.087 + 0.65 *
    // 1.03) / 4 = 189.125.
    const double c = D * (a + o.ae_ao * b) / Z;
    const double v = ordinate_value(side, q, s);
    const double t = D * (0.0035 + 0.0015 * Z * (1.0 - q));
    const double w = std::min(std::fabs(2.0 * s), 1.0);
    const double sigma = side == SIDE_UPPER ? 1.0 : -1.0;
    // The fourth power keeps the added thickness near the edges: it is full at s = 0.5 but one
    // sixteenth at s = 0.25. Ordinates are zero at the edges, so without this term the upper and
    // lower edge points would coincide.
    const double ord = v * t + sigma * w * w * w * w * o.blade_edge_thickness_ratio * D / 2.0;
    const double r = q * D / 2.0;
    const double phi = std::atan(o.pd_tip * D / (2.0 * kPi * r));
    const double h = o.hub_diameter_ratio;
    // Skew grows with the square of the distance from the hub. The clamp keeps stations inside the
    // hub unskewed, since squaring a negative value would turn them too.
    const double rho = std::max((q - h) / (1.0 - h), 0.0);
    const double skew = o.skew_max_deg * kDeg * rho * rho;
    // The chord offset becomes an angle, which wraps the section around a cylinder of radius r.
    // Thickness enters only z, so both sides share x and y.
    const double theta = phase + c * s * std::cos(phi) / r + skew;
    Point3 p;
    p.x = o.x_offset + r * std::cos(theta);
    p.y = o.y_offset + r * std::sin(theta);
    p.z = o.z_offset + r * std::tan(o.rake_angle_deg * kDeg) + c * s * std::sin(phi) +
          ord * std::cos(phi);
    return p;
}

// Returns ascending radius fractions: one inside the hub, one on its surface, and the rest evenly
// spaced up to 0.985. The tip itself is left to blade_tip_apex, because the chord is zero there.
std::vector<double> radial_stations(const PropellerOptions &o)
{
    const double h = o.hub_diameter_ratio;
    const int N = o.radial_stations;
    std::vector<double> q;
    // The floor keeps the radius above zero: a hub ratio of 0.05 with an overlap of 0.04 gives
    // 0.02, not 0.01.
    q.push_back(std::max(h - o.root_overlap_ratio, 0.02));
    q.push_back(h);
    for (int k = 1; k <= N - 2; ++k)
        q.push_back(h + (0.985 - h) * k / (N - 2));
    std::sort(q.begin(), q.end());
    // With zero overlap the first two stations are equal; keeping both would give two coincident
    // rings. The result can therefore be shorter than the option asks for.
    std::vector<double> kept;
    for (double v : q)
        if (kept.empty() || !(std::fabs(v - kept.back()) < 1e-10))
            kept.push_back(v);
    if (kept.size() <= 2)
        throw PropellerError("internal radial distribution failed");
    return kept;
}

// Sections run from root to tip, the order blade_root_centre relies on. At least two chord points
// are needed, or the division by n - 1 fails.
std::vector<BladeSection> build_blade_sections(const PropellerOptions &o, double phase)
{
    const int n = o.chord_points;
    std::vector<BladeSection> sections;
    for (double q : radial_stations(o)) {
        BladeSection sec;
        sec.q = q;
        for (int i = 0; i < n; ++i) {
            double s = static_cast<double>(i) / (n - 1) - 0.5;
            sec.upper.push_back(blade_surface_point(o, SIDE_UPPER, q, s, phase));
            sec.lower.push_back(blade_surface_point(o, SIDE_LOWER, q, s, phase));
        }
        // The outline runs along the upper side and back along the lower, giving a loop of 2n
        // points whose last point neighbours its first without repeating it.
        sec.outline = sec.upper;
        sec.outline.insert(sec.outline.end(), sec.lower.rbegin(), sec.lower.rend());
        sections.push_back(std::move(sec));
    }
    return sections;
}

// Equals blade_surface_point at q = 1 and s = 0, so a change to skew or rake there must be made
// here too.
Point3 blade_tip_apex(const PropellerOptions &o, double phase)
{
    const double R = o.diameter / 2.0;
    const double skew = o.skew_max_deg * kDeg;
    return {o.x_offset + R * std::cos(phase + skew), o.y_offset + R * std::sin(phase + skew),
            o.z_offset + R * std::tan(o.rake_angle_deg * kDeg)};
}

// Averages the points of the first section's outline. The list must not be empty, and the sums
// rely on a default Point3 being zero.
Point3 blade_root_centre(const std::vector<BladeSection> &sections)
{
    Point3 c;
    const auto &ring = sections.front().outline;
    for (const Point3 &p : ring) {
        c.x += p.x;
        c.y += p.y;
        c.z += p.z;
    }
    const double n = static_cast<double>(ring.size());
    return {c.x / n, c.y / n, c.z / n};
}

}  // namespace propeller

#pragma once
// Curves and surfaces of the intersection tests.
#include <brepkit/brepkit.h>
#include <zu/log.h>

#include <cmath>
#include <memory>
#include <string>

namespace ns_test {

inline std::unique_ptr<ON_LineCurve> line(ON_3dPoint a, ON_3dPoint b) { return std::make_unique<ON_LineCurve>(a, b); }

/// The plane z = 0 over [0, 1]^2 with (u, v) = (x, y).
inline std::unique_ptr<ON_PlaneSurface> patch() { return std::make_unique<ON_PlaneSurface>(); }

/// A plane patch with the given origin and axes over the given parameter rectangle (model point
/// origin + u·x + v·y).
inline std::unique_ptr<ON_PlaneSurface> plane_patch(ON_3dPoint origin, ON_3dVector x, ON_3dVector y,
                                                    ON_Interval u, ON_Interval v) {
    auto srf = std::make_unique<ON_PlaneSurface>(ON_Plane(origin, x, y));
    srf->SetExtents(0, u, true);
    srf->SetExtents(1, v, true);
    return srf;
}

/// Polyline through the points of t → (x(t), y(t), 0) at n + 1 equal steps of [t0, t1].
template <class F>
std::unique_ptr<ON_PolylineCurve> sampled_polyline(F f, double t0, double t1, int n) {
    ON_3dPointArray pts;
    for (int i = 0; i <= n; ++i) pts.Append(f(t0 + (t1 - t0) * i / n));
    return std::make_unique<ON_PolylineCurve>(pts);
}

/// Collects zu_log output while alive.
class LogCapture {
public:
    LogCapture() { zu_log_add_hook(&LogCapture::hook, this); }
    ~LogCapture() { zu_log_delete_hook(&LogCapture::hook, this); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    const std::string &text() const { return text_; }

private:
    static int hook(void *clientdata, void *data) {
        static_cast<LogCapture *>(clientdata)->text_ += static_cast<const char *>(data);
        return 0;
    }
    std::string text_;
};

}  // namespace ns_test

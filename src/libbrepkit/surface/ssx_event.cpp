// Surface/surface intersection events, which own their curves.
#include <brepkit/ssx_event.h>
#include <brepkit/text_log.h>

#include <utility>

// Holds one intersection event as a type tag, three heap curves and three points, and keeps each
// curve under a single owner. Copying duplicates the curves, moving takes the pointers and leaves
// nulls in the source, and the destructor frees what remains through DeleteCurves. The predicates
// read only the type tag, and Dump uses one of them to choose between printing points and printing
// curves.
ON_SSX_EVENT::ON_SSX_EVENT(const ON_SSX_EVENT &o)
    : m_type(o.m_type), m_curveA(o.m_curveA ? o.m_curveA->DuplicateCurve() : nullptr),
      m_curveB(o.m_curveB ? o.m_curveB->DuplicateCurve() : nullptr),
      m_curve3d(o.m_curve3d ? o.m_curve3d->DuplicateCurve() : nullptr), m_pointA(o.m_pointA), m_pointB(o.m_pointB),
      m_point3d(o.m_point3d) {}

ON_SSX_EVENT::ON_SSX_EVENT(ON_SSX_EVENT &&o) noexcept
    : m_type(o.m_type), m_curveA(std::exchange(o.m_curveA, nullptr)), m_curveB(std::exchange(o.m_curveB, nullptr)),
      m_curve3d(std::exchange(o.m_curve3d, nullptr)), m_pointA(o.m_pointA), m_pointB(o.m_pointB),
      m_point3d(o.m_point3d) {}

ON_SSX_EVENT &ON_SSX_EVENT::operator=(const ON_SSX_EVENT &o) {
    if (this != &o) {
        // The curves are duplicated into a temporary before anything here changes, so an exception
        // while copying leaves this event as it was.
        ON_SSX_EVENT copy(o);
        *this = std::move(copy);
    }
    return *this;
}

ON_SSX_EVENT &ON_SSX_EVENT::operator=(ON_SSX_EVENT &&o) noexcept {
    if (this != &o) {
        // The old curves must go before their pointers are overwritten, or they would leak. The
        // self test above stops this from deleting the very curves about to be taken.
        DeleteCurves();
        m_type = o.m_type;
        m_curveA = std::exchange(o.m_curveA, nullptr);
        m_curveB = std::exchange(o.m_curveB, nullptr);
        m_curve3d = std::exchange(o.m_curve3d, nullptr);
        m_pointA = o.m_pointA;
        m_pointB = o.m_pointB;
        m_point3d = o.m_point3d;
    }
    return *this;
}

ON_SSX_EVENT::~ON_SSX_EVENT() { DeleteCurves(); }

void ON_SSX_EVENT::DeleteCurves() {
    delete m_curveA;
    delete m_curveB;
    delete m_curve3d;
    m_curveA = m_curveB = m_curve3d = nullptr;
}

bool ON_SSX_EVENT::IsCurveEvent() const {
    return m_type == ssx_transverse || m_type == ssx_tangent || m_type == ssx_overlap;
}

bool ON_SSX_EVENT::IsPointEvent() const { return m_type == ssx_transverse_point || m_type == ssx_tangent_point; }
bool ON_SSX_EVENT::IsTangentEvent() const { return m_type == ssx_tangent || m_type == ssx_tangent_point; }
bool ON_SSX_EVENT::IsOverlapEvent() const { return m_type == ssx_overlap; }

void ON_SSX_EVENT::Dump(ON_TextLog &log) const {
    // Indexed by the numeric value of the event type, so the order of the names has to follow the
    // enum.
    static const char *const names[] = {"no_ssx_event", "ssx_transverse", "ssx_tangent",
                                        "ssx_overlap", "ssx_transverse_point", "ssx_tangent_point"};
    const int t = static_cast<int>(m_type);
    log.Print("ON_SSX_EVENT %s\n", t >= 0 && t <= 5 ? names[t] : "unknown");
    log.PushIndent();
    if (IsPointEvent()) {
        log.Print("point A ");
        log.Print(m_pointA);
        log.Print("\npoint B ");
        log.Print(m_pointB);
        log.Print("\npoint 3d ");
        log.Print(m_point3d);
        log.PrintNewLine();
    } else {
        // Types that are not point events land here, including the one for no event, so null
        // curves are expected and print as none.
        const ON_Curve *curves[3] = {m_curveA, m_curveB, m_curve3d};
        static const char *const labels[3] = {"curve A", "curve B", "curve 3d"};
        for (int i = 0; i < 3; ++i) {
            log.Print("%s%s\n", labels[i], curves[i] ? ":" : " none");
            if (curves[i]) {
                log.PushIndent();
                curves[i]->Dump(log);
                log.PopIndent();
            }
        }
    }
    log.PopIndent();
}

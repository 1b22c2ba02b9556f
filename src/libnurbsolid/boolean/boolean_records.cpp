// Face pieces and intersection-curve chains of the B-rep boolean.
#include <nurbsolid/boolean_records.h>

#include <zu/log.h>

namespace {

// Owns and copies the curves of face pieces, and keeps intersection curves as chains of pieces
// running end to start. A face piece frees its loops unless it is marked as kept. A chain builds
// its single joined curve on first request and holds it until it is emptied, assigned to or
// destroyed.
void delete_loop_curves(ON_SimpleArray<ON_Curve *> &loop) {
    for (int i = 0; i < loop.Count(); i++) delete loop[i];
    loop.Empty();
}

// Null entries are copied as nulls, so positions in both loops match.
void duplicate_loop(const ON_SimpleArray<ON_Curve *> &from, ON_SimpleArray<ON_Curve *> &to) {
    for (int i = 0; i < from.Count(); i++) to.Append(from[i] ? from[i]->Duplicate() : nullptr);
}

}  // namespace

TrimmedFace::~TrimmedFace() {
    // A kept piece has handed its curves to the output B-rep.
    if (m_keep == KEEP_YES) return;
    delete_loop_curves(m_boundary);
    for (int i = 0; i < m_holes.Count(); i++) delete_loop_curves(m_holes[i]);
}

// The copy does not take over m_keep.
TrimmedFace *TrimmedFace::duplicate_piece() const {
    auto *piece = new TrimmedFace();
    piece->m_src_face = m_src_face;
    duplicate_loop(m_boundary, piece->m_boundary);
    for (int i = 0; i < m_holes.Count(); i++) duplicate_loop(m_holes[i], piece->m_holes.AppendNew());
    return piece;
}

LinkedCurve::LinkedCurve(const LinkedCurve &other)
    : m_joined(other.m_joined ? other.m_joined->Duplicate() : nullptr), m_pieces(other.m_pieces) {}

LinkedCurve &LinkedCurve::operator=(const LinkedCurve &other) {
    // Without this check, self-assignment would delete m_joined and then duplicate it.
    if (this == &other) return *this;
    delete m_joined;
    m_joined = other.m_joined ? other.m_joined->Duplicate() : nullptr;
    m_pieces = other.m_pieces;
    return *this;
}

LinkedCurve::~LinkedCurve() { delete m_joined; }

void LinkedCurve::Empty() {
    m_pieces.Empty();
    delete m_joined;
    // joined_curve() returns any non-null m_joined, and the destructor deletes it.
    m_joined = nullptr;
}

ON_3dPoint LinkedCurve::chain_start() const {
    if (m_pieces.Count() == 0) return ON_3dPoint::UnsetPoint;
    return m_pieces[0].m_uv_curve->PointAtStart();
}

ON_3dPoint LinkedCurve::chain_end() const {
    if (m_pieces.Count() == 0) return ON_3dPoint::UnsetPoint;
    return m_pieces[m_pieces.Count() - 1].m_uv_curve->PointAtEnd();
}

bool LinkedCurve::chain_is_closed() const {
    // Both ends of an empty chain are the same unset point, so distance alone would call it
    // closed.
    return m_pieces.Count() > 0 && chain_start().DistanceTo(chain_end()) < ON_ZERO_TOLERANCE;
}

// Flips each curve in place and the order too: a-b, b-c becomes c-b, b-a.
bool LinkedCurve::reverse_chain() {
    ON_SimpleArray<SSICurve> reversed;
    for (int i = m_pieces.Count() - 1; i >= 0; i--) {
        if (!m_pieces[i].m_uv_curve->Reverse()) return false;
        reversed.Append(m_pieces[i]);
    }
    m_pieces = reversed;
    return true;
}

const ON_Curve *LinkedCurve::joined_curve() const {
    if (m_joined) return m_joined;
    if (m_pieces.Count() == 0) return nullptr;
    // Three pieces mean two joints to check; a single piece has none.
    for (int i = 1; i < m_pieces.Count(); i++) {
        const ON_3dPoint end = m_pieces[i - 1].m_uv_curve->PointAtEnd();
        if (end.DistanceTo(m_pieces[i].m_uv_curve->PointAtStart()) >= ON_ZERO_TOLERANCE) {
            zu_log("The LinkedCurve is not valid.\n");
            return nullptr;
        }
    }
    auto *joined = new ON_PolyCurve();
    // Duplicates go in, so deleting m_joined leaves the pieces' own curves alone.
    for (int i = 0; i < m_pieces.Count(); i++) append_to_polycurve(m_pieces[i].m_uv_curve->Duplicate(), joined);
    m_joined = joined;
    return m_joined;
}

#pragma once
// What the surface/surface intersection's files share: the state of one intersection, the
// numbering of cells by key, and the passes each file makes.

#include <nurbsolid/ssx.h>
#include <zu/log.h>

#include "intersect/intersect_common.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <typeinfo>
#include <utility>
#include <vector>

namespace ssx {

using namespace ns_intersect;

struct SsxState {
    const ON_Surface *surfA = nullptr, *surfB = nullptr;
    Subsurface *rootA = nullptr, *rootB = nullptr;
    // The trees the curve and point searches on each surface walk: the caller's, or the one
    // built here when it covers the whole surface, so that the searches and the subdivision
    // split each node once. Null where the searches build their own.
    Subsurface *searchA = nullptr, *searchB = nullptr;
    // Whether the trees are built here and go with the call.
    bool ownA = false, ownB = false;
    double tol = 0, overlap_tol = 0, fit_tol = 0;
    double tolA = 0, tolB = 0, fitA = 0, fitB = 0;
    ON_3dPointArray points;
    ON_2dPointArray uvA, uvB;
    std::vector<OverlapSegment *> segments;
    std::vector<std::unique_ptr<Overlapevent>> loops;
    ON_ClassArray<ON_SSX_EVENT> local;
    ON_ClassArray<ON_SSX_EVENT> *x = nullptr;
    int original = 0;

    ~SsxState() {
        for (OverlapSegment *s : segments) delete s;
    }
    void add_point(const ON_3dPoint &p, const ON_2dPoint &a, const ON_2dPoint &b) {
        points.Append(p);
        uvA.Append(a);
        uvB.Append(b);
    }
    // Appends the event, handing its curves over to the array's copy.
    void append_event(ON_ClassArray<ON_SSX_EVENT> &to, ON_SSX_EVENT &ev) {
        to.Append(std::move(ev));
        ev.m_curveA = ev.m_curveB = ev.m_curve3d = nullptr;
    }
};

inline bool ends_meet(const ON_3dPoint &a, const ON_3dPoint &b, double tol) { return a.DistanceTo(b) < tol; }

// Numbers 0, 1, 2, ... for keys of two words in the order they first come, in one open table.
class KeyNumbers {
  public:
    // The key's number, and whether it is new.
    std::pair<size_t, bool> number(unsigned long long k0, unsigned long long k1) {
        if (2 * (m_count + 1) > m_slots.size()) grow();
        size_t at = slot_of(k0, k1);
        for (;; at = (at + 1) & (m_slots.size() - 1)) {
            Slot &slot = m_slots[at];
            if (slot.number == kFree) {
                slot = {k0, k1, m_count};
                return {m_count++, true};
            }
            if (slot.k0 == k0 && slot.k1 == k1) return {slot.number, false};
        }
    }
    // Room for n keys without growing.
    void reserve(size_t n) {
        size_t size = std::max<size_t>(64, m_slots.size());
        while (2 * (n + 1) > size) size *= 2;
        if (size > m_slots.size()) rehash(size);
    }
    // The key's number, or kNone when it has none.
    size_t find(unsigned long long k0, unsigned long long k1) const {
        if (m_slots.empty()) return kNone;
        for (size_t at = slot_of(k0, k1);; at = (at + 1) & (m_slots.size() - 1)) {
            const Slot &slot = m_slots[at];
            if (slot.number == kFree || (slot.k0 == k0 && slot.k1 == k1)) return slot.number;
        }
    }
    static constexpr size_t kNone = ~size_t(0);

  private:
    static constexpr size_t kFree = kNone;
    struct Slot {
        unsigned long long k0 = 0, k1 = 0;
        size_t number = kFree;
    };
    size_t slot_of(unsigned long long k0, unsigned long long k1) const {
        unsigned long long h = (k0 * 0x9E3779B97F4A7C15ull) ^ (k1 + 0x632BE59BD9B4E019ull);
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        return static_cast<size_t>(h ^ (h >> 32)) & (m_slots.size() - 1);
    }
    void grow() { rehash(std::max<size_t>(64, 2 * m_slots.size())); }
    void rehash(size_t size) {
        std::vector<Slot> old(size);
        old.swap(m_slots);
        for (const Slot &slot : old) {
            if (slot.number == kFree) continue;
            size_t at = slot_of(slot.k0, slot.k1);
            while (m_slots[at].number != kFree) at = (at + 1) & (m_slots.size() - 1);
            m_slots[at] = slot;
        }
    }
    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

// ---- Overlaps (ssx_overlaps.cpp) ----

// Splits the overlap segments where they cross or touch one another.
void split_segments(SsxState &st);
void remove_duplicate_segments(SsxState &st);
// Links the overlap segments into loops and makes their events.
void link_and_build_loops(SsxState &st);
// Orients the overlap loops and classifies and nests them.
void classify_loops(SsxState &st);
// Whether the point of A's domain lies inside an overlap region.
bool in_overlap_region(const SsxState &st, const ON_2dPoint &p);

// ---- Patches (ssx_patches.cpp) ----

// Newton steps from (ua, va) on A and (ub, vb) on B towards a point of their crossing, each the
// least step that closes the gap to first order; the parameters may leave the domains.
void newton_steps(const ON_Surface &A, const ON_Surface &B, double &ua, double &va, double &ub, double &vb);
// The points of the crossing found by subdividing both surfaces together; false on failure.
bool patch_points(SsxState &st);

// ---- Linking (ssx_linking.cpp) ----

// Links the crossing's points into curves and makes their events and those of single points.
void link_points(SsxState &st);

}  // namespace ssx

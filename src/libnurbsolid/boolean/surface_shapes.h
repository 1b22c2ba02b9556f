#pragma once
// The round shapes among a boolean's surfaces, each recognised once: the face pairs' tests ask for
// them again and again for the same surfaces.

#include <nurbsolid/ssx.h>

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace face_pair_shapes {

// The cylinders and spheres among the operands' surfaces, recognised once per surface and
// tolerance while the face pairs of a boolean are intersected: each recogniser samples and fits
// the whole surface, and the tests of every pair of faces asked it again for the same surfaces.
// Other surfaces (and every surface when no boolean is under way) are recognised each time.
class ShapeMemo {
public:
    ShapeMemo(const ON_Brep &a, const ON_Brep &b) : outer_(active_) {
        for (const ON_Brep *brep : {&a, &b})
            for (int si = 0; si < brep->m_S.Count(); si++)
                if (brep->m_S[si]) known_.insert(brep->m_S[si]);
        active_ = this;
    }
    ShapeMemo(const ShapeMemo &) = delete;
    ShapeMemo &operator=(const ShapeMemo &) = delete;
    ~ShapeMemo() { active_ = outer_; }

    static bool cylinder(const ON_Surface &s, ON_Cylinder *cyl, double tol) {
        return ask(s, cyl, tol, &ON_Surface::IsCylinder, active_ ? &active_->cylinders_ : nullptr);
    }
    static bool sphere(const ON_Surface &s, ON_Sphere *sph, double tol) {
        return ask(s, sph, tol, &ON_Surface::IsSphere, active_ ? &active_->spheres_ : nullptr);
    }

private:
    template <class Shape>
    using Answers = std::map<std::pair<const ON_Surface *, double>, std::pair<bool, Shape>>;

    // The shape is filled only where the surface is one, as the recogniser does.
    template <class Shape>
    static bool ask(const ON_Surface &s, Shape *shape, double tol, bool (ON_Surface::*test)(Shape *, double) const,
                    Answers<Shape> *answers) {
        if (!answers || !active_->known_.count(&s)) return (s.*test)(shape, tol);
        auto [it, fresh] = answers->try_emplace({&s, tol});
        if (fresh) it->second.first = (s.*test)(&it->second.second, tol);
        if (it->second.first && shape) *shape = it->second.second;
        return it->second.first;
    }

    static inline thread_local ShapeMemo *active_ = nullptr;
    ShapeMemo *const outer_;
    std::set<const ON_Surface *> known_;
    Answers<ON_Cylinder> cylinders_;
    Answers<ON_Sphere> spheres_;
};

// Which surfaces of a B-rep are cones or tori, and which ones, found once per surface: the tests
// fit the shape to the surface and would be repeated for every pair of faces on it.
class RoundShapes {
public:
    explicit RoundShapes(const ON_Brep &brep)
        : brep_(brep), asked_(static_cast<size_t>(brep.m_S.Count()), false),
          is_cone_(asked_.size(), false), is_torus_(asked_.size(), false), cones_(asked_.size()),
          tori_(asked_.size()) {}
    const ON_Cone *cone(int si) { return ask(si) && is_cone_[si] ? &cones_[si] : nullptr; }
    const ON_Torus *torus(int si) { return ask(si) && is_torus_[si] ? &tori_[si] : nullptr; }

private:
    bool ask(int si) {
        if (si < 0 || si >= static_cast<int>(asked_.size()) || !brep_.m_S[si]) return false;
        if (!asked_[si]) {
            asked_[si] = true;
            // Planes and cylinders, the most common surfaces, are told at once.
            const ON_Surface &s = *brep_.m_S[si];
            if (ON_PlaneSurface::Cast(&s) || ShapeMemo::cylinder(s, nullptr, ON_ZERO_TOLERANCE)) return true;
            is_cone_[si] = s.IsCone(&cones_[si], ON_ZERO_TOLERANCE);
            is_torus_[si] = !is_cone_[si] && s.IsTorus(&tori_[si], ON_ZERO_TOLERANCE);
        }
        return true;
    }
    const ON_Brep &brep_;
    std::vector<bool> asked_, is_cone_, is_torus_;
    std::vector<ON_Cone> cones_;
    std::vector<ON_Torus> tori_;
};

// The line in (u, v) along which the isocurve of `s` at `fixed` runs: across the whole domain of
// the direction `along`, at `fixed` in the other; on [0, 1].
inline std::unique_ptr<ON_Curve> isoline_uv(const ON_Surface &s, int along, double fixed) {
    const ON_Interval d = s.Domain(along);
    ON_2dPoint p0, p1;
    p0[along] = d.Min();
    p1[along] = d.Max();
    p0[1 - along] = p1[1 - along] = fixed;
    return std::make_unique<ON_LineCurve>(p0, p1);
}

// Appends a crossing of the two surfaces: `c3` in space, `on_a` and `on_b` in the (u, v) of A's
// face and B's.
inline void append_crossing(ON_ClassArray<ON_SSX_EVENT> &events, std::unique_ptr<ON_Curve> c3,
                            std::unique_ptr<ON_Curve> on_a, std::unique_ptr<ON_Curve> on_b) {
    ON_SSX_EVENT &ev = events.AppendNew();
    ev.m_type = ON_SSX_EVENT::ssx_transverse;
    ev.m_curve3d = c3.release();
    ev.m_curveA = on_a.release();
    ev.m_curveB = on_b.release();
}

}  // namespace face_pair_shapes

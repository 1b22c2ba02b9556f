#pragma once
// Closed parameter intervals [m_t[0], m_t[1]].
#include <brepkit/defines.h>

/// An interval of real numbers; default-constructed intervals are empty (both ends unset).
class BK_EXPORT ON_Interval {
public:
    double m_t[2] = {ON_UNSET_VALUE, ON_UNSET_VALUE};

    ON_Interval() = default;
    ON_Interval(double t0, double t1) : m_t{t0, t1} {}

    static const ON_Interval EmptyInterval;
    static const ON_Interval ZeroToOne;

    double &operator[](int i) { return m_t[i ? 1 : 0]; }
    double operator[](int i) const { return m_t[i ? 1 : 0]; }
    bool operator==(const ON_Interval &o) const { return m_t[0] == o.m_t[0] && m_t[1] == o.m_t[1]; }
    bool operator!=(const ON_Interval &o) const { return !(*this == o); }

    void Set(double t0, double t1) { m_t[0] = t0; m_t[1] = t1; }
    void Destroy() { m_t[0] = m_t[1] = ON_UNSET_VALUE; }
    double Min() const;
    double Max() const;
    double Mid() const { return 0.5 * (m_t[0] + m_t[1]); }
    /// m_t[1] - m_t[0] (negative for a decreasing interval).
    double Length() const { return m_t[1] - m_t[0]; }
    /// Both ends set and valid.
    bool IsValid() const;
    /// An interval whose ends are unset.
    bool IsEmptyInterval() const;
    bool IsEmptySet() const { return IsEmptyInterval(); }
    bool IsIncreasing() const { return IsValid() && m_t[0] < m_t[1]; }
    bool IsDecreasing() const { return IsValid() && m_t[0] > m_t[1]; }
    bool IsSingleton() const { return IsValid() && m_t[0] == m_t[1]; }
    /// The value at the normalized parameter x: (1 - x)·m_t[0] + x·m_t[1].
    double ParameterAt(double x) const;
    /// The interval of the values at the two normalized parameters.
    ON_Interval ParameterAt(const ON_Interval &x) const;
    /// The normalized parameter of t: 0 at m_t[0], 1 at m_t[1] (t itself for a singleton).
    double NormalizedParameterAt(double t) const;
    /// True when t lies between the ends (inclusive unless strict).
    bool Includes(double t, bool bTestOpenInterval = false) const;
    /// True when the other interval lies inside this one.
    bool Includes(const ON_Interval &other, bool bProperSubSet = false) const;
    /// Swaps the ends.
    void Swap();
    void Reverse();
    /// Makes m_t[0] <= m_t[1]; false for an invalid interval.
    bool MakeIncreasing();
    /// Grows to hold the other interval; an empty interval takes the other.
    bool Union(const ON_Interval &other);
    /// Grows to hold t.
    bool Union(double t);
    /// Shrinks to the common part; empty (and false) when there is none.
    bool Intersection(const ON_Interval &other);
};

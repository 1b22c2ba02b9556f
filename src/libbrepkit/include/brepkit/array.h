#pragma once
// Growable arrays of plain values and of classes, and the point arrays.
#include <brepkit/bounding_box.h>

#include <cstdlib>
#include <utility>
#include <vector>

class ON_Xform;

/// A growable array; the same template serves plain values and classes.
template <class T>
class ON_ClassArray {
public:
    ON_ClassArray() = default;
    explicit ON_ClassArray(int capacity) { Reserve(capacity); }
    virtual ~ON_ClassArray() = default;

    int Count() const { return static_cast<int>(a_.size()); }
    unsigned int UnsignedCount() const { return static_cast<unsigned int>(a_.size()); }
    int Capacity() const { return static_cast<int>(a_.capacity()); }
    T &operator[](int i) { return a_[static_cast<size_t>(i)]; }
    const T &operator[](int i) const { return a_[static_cast<size_t>(i)]; }
    T &operator[](unsigned int i) { return a_[i]; }
    const T &operator[](unsigned int i) const { return a_[i]; }
    T &operator[](size_t i) { return a_[i]; }
    const T &operator[](size_t i) const { return a_[i]; }
    /// Element i, or null when i is out of range.
    T *At(int i) { return i >= 0 && i < Count() ? &a_[static_cast<size_t>(i)] : nullptr; }
    const T *At(int i) const { return i >= 0 && i < Count() ? &a_[static_cast<size_t>(i)] : nullptr; }
    T *Array() { return a_.empty() ? nullptr : a_.data(); }
    const T *Array() const { return a_.empty() ? nullptr : a_.data(); }
    T *First() { return At(0); }
    const T *First() const { return At(0); }
    T *Last() { return At(Count() - 1); }
    const T *Last() const { return At(Count() - 1); }
    T *begin() { return a_.data(); }
    T *end() { return a_.data() + a_.size(); }
    const T *begin() const { return a_.data(); }
    const T *end() const { return a_.data() + a_.size(); }

    void Append(const T &x) { a_.push_back(x); }
    /// Appends by moving (an element that owns resources hands them over).
    void Append(T &&x) { a_.push_back(std::move(x)); }
    void Append(int count, const T *x) {
        for (int i = 0; i < count; ++i) a_.push_back(x[i]);
    }
    /// Appends a default value and returns it.
    T &AppendNew() { a_.emplace_back(); return a_.back(); }
    /// Inserts x before index i (0 <= i <= Count()); other indices are ignored.
    void Insert(int i, const T &x) {
        if (i >= 0 && i <= Count()) a_.insert(a_.begin() + i, x);
    }
    /// Removes the last element.
    void Remove() { if (!a_.empty()) a_.pop_back(); }
    /// Removes element i; other indices are ignored.
    void Remove(int i) {
        if (i >= 0 && i < Count()) a_.erase(a_.begin() + i);
    }
    void Empty() { a_.clear(); }
    void Destroy() { a_.clear(); a_.shrink_to_fit(); }
    void Reserve(size_t capacity) { a_.reserve(capacity); }
    void SetCapacity(size_t capacity) {
        if (capacity < a_.size()) a_.resize(capacity);
        a_.reserve(capacity);
    }
    /// Sets the count (new elements are default values); negative counts are ignored.
    void SetCount(int count) {
        if (count >= 0) a_.resize(static_cast<size_t>(count));
    }
    void Reverse() {
        for (size_t i = 0, j = a_.size(); i + 1 < j; ++i, --j) std::swap(a_[i], a_[j - 1]);
    }
    void Swap(int i, int j) {
        if (At(i) && At(j)) std::swap(a_[static_cast<size_t>(i)], a_[static_cast<size_t>(j)]);
    }
    /// Sorts with a three-way comparison (-1, 0, 1).
    bool QuickSort(int (*compar)(const T *, const T *)) {
        if (!compar) return false;
        if (a_.size() > 1)
            std::qsort(a_.data(), a_.size(), sizeof(T), reinterpret_cast<int (*)(const void *, const void *)>(compar));
        return true;
    }
    /// Index of the first element equal to x under the comparison, or -1.
    int Search(const T *x, int (*compar)(const T *, const T *)) const {
        for (int i = 0; i < Count(); ++i)
            if (compar(x, &a_[static_cast<size_t>(i)]) == 0) return i;
        return -1;
    }

protected:
    std::vector<T> a_;
};

/// A growable array of plain values (numbers, pointers, small records).
template <class T>
class ON_SimpleArray : public ON_ClassArray<T> {
public:
    using ON_ClassArray<T>::ON_ClassArray;
    /// Sets every element to zero bits' value (the default value).
    void Zero() {
        for (auto &x : this->a_) x = T();
    }
    void MemSet(unsigned char) { Zero(); }
};

/// Points of the plane.
class BK_EXPORT ON_2dPointArray : public ON_SimpleArray<ON_2dPoint> {
public:
    using ON_SimpleArray<ON_2dPoint>::ON_SimpleArray;
    ON_BoundingBox BoundingBox() const;
};

/// Points of space.
class BK_EXPORT ON_3dPointArray : public ON_SimpleArray<ON_3dPoint> {
public:
    using ON_SimpleArray<ON_3dPoint>::ON_SimpleArray;
    ON_BoundingBox BoundingBox() const;
    bool GetBoundingBox(ON_BoundingBox &bbox, bool bGrowBox = false) const;
    bool Transform(const ON_Xform &xform);
};

/// Homogeneous points.
class BK_EXPORT ON_4dPointArray : public ON_SimpleArray<ON_4dPoint> {
public:
    using ON_SimpleArray<ON_4dPoint>::ON_SimpleArray;
};

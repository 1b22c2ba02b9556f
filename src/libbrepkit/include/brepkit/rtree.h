#pragma once
// A spatial index of boxes in two or three dimensions with a pointer or integer per entry.
#include <brepkit/array.h>
#include <brepkit/bounding_box.h>

#include <cstdint>

/// An integer wide enough to hold a pointer: the data of an index entry.
typedef std::intptr_t ON__INT_PTR;

struct ON_RTreeNode;

/// An R-tree of axis-aligned boxes. Nodes hold at most eight branches and, but for the root, at
/// least four. Two-dimensional boxes are stored with z from 0 to 0. Boxes are closed: boxes that
/// touch overlap.
class BK_EXPORT ON_RTree {
public:
    ON_RTree();
    ~ON_RTree();
    ON_RTree(const ON_RTree &) = delete;
    ON_RTree &operator=(const ON_RTree &) = delete;

    /// Adds an entry; false (nothing added) when a corner is not finite or min exceeds max.
    bool Insert(const double a_min[3], const double a_max[3], void *a_element_id);
    bool Insert(const double a_min[3], const double a_max[3], int a_element_id);
    bool Insert2d(const double a_min[2], const double a_max[2], void *a_element_id);
    bool Insert2d(const double a_min[2], const double a_max[2], int a_element_id);

    /// Removes one entry with the data whose box overlaps the given box; false when none does.
    bool Remove(const double a_min[3], const double a_max[3], void *a_element_id);
    bool Remove(const double a_min[3], const double a_max[3], int a_element_id);
    bool Remove2d(const double a_min[2], const double a_max[2], void *a_element_id);
    bool Remove2d(const double a_min[2], const double a_max[2], int a_element_id);
    /// Empties the tree.
    void RemoveAll();

    /// Calls the callback with the data of each entry whose box overlaps the given one until it
    /// returns false. True when the search ran to the end; false when the callback stopped it or
    /// the box is not usable.
    bool Search(const double a_min[3], const double a_max[3], bool (*resultCallback)(void *a_context, ON__INT_PTR a_id),
                void *a_context) const;
    bool Search2d(const double a_min[2], const double a_max[2],
                  bool (*resultCallback)(void *a_context, ON__INT_PTR a_id), void *a_context) const;
    /// Appends the data of every overlapping entry.
    bool Search(const double a_min[3], const double a_max[3], ON_SimpleArray<void *> &results) const;
    bool Search(const double a_min[3], const double a_max[3], ON_SimpleArray<int> &results) const;
    bool Search2d(const double a_min[2], const double a_max[2], ON_SimpleArray<void *> &results) const;
    bool Search2d(const double a_min[2], const double a_max[2], ON_SimpleArray<int> &results) const;

    /// Number of entries.
    int ElementCount() const { return count_; }
    /// Box of all entries (empty when there are none).
    ON_BoundingBox BoundingBox() const;

private:
    bool insert(const double lo[3], const double hi[3], ON__INT_PTR id);
    bool remove(const double lo[3], const double hi[3], ON__INT_PTR id);
    ON_RTreeNode *root_ = nullptr;
    int count_ = 0;
};

#pragma once
// Welding of the corners of STL facets into mesh vertices, with the answers of a vertex tree.

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include <zg/vert_tree.h>

namespace stl {

// Gives each corner point the index the vertex tree would give it, adding the points in order
// with one merge tolerance (a squared distance). STL repeats every vertex in each facet that uses it, and most points
// are either exact repeats or farther than the tolerance from every vertex: those are answered by
// hashes (of the exact coordinates, and of a grid of cells sixteen merge distances wide), which
// is what the tree answers too. The first point with a vertex within the tolerance that is not
// its exact repeat needs the tree itself, whose answer depends on its cuts: the tree is then
// built from the vertices so far, in their order, and asked from there on.
class VertexWeld {
  public:
    VertexWeld(zg_vert_tree *tree, double merge_dist_sq);

    // The index of the vertex standing for the point.
    long add(double x, double y, double z);

    // The vertices, three coordinates each, in index order.
    const double *vertices() const { return vertices_.data(); }
    size_t count() const { return vertices_.size() / 3; }

    // Makes room for about n vertices.
    void reserve(size_t n);

    // Forgets every vertex and cleans the tree, for the next mesh.
    void clear();

  private:
    struct Exact {
        double point[3];
        long index;  // -1 for an empty slot
    };
    struct Cell {
        int64_t key[3];
        long head;  // the cell's last vertex; -1 for an empty slot
    };

    bool hashable(double x, double y, double z) const;
    long store(double x, double y, double z);
    long tree_add(double x, double y, double z, bool hashed);
    void use_tree();
    bool has_close_vertex(double x, double y, double z) const;
    long find_exact(double x, double y, double z) const;
    void index_exact(long index);
    void grow_exact(size_t slots);
    void grow_cells(size_t slots);
    void index_cell(long index);
    size_t cell_slot(const int64_t key[3]) const;

    zg_vert_tree *tree_;
    std::vector<double> vertices_;
    double merge_dist_sq_;
    double merge_dist_;
    double cell_size_;
    bool in_tree_ = false;          // the tree answers every point from now on
    std::vector<Exact> exact_;      // vertices by exact coordinates
    size_t exact_count_ = 0;
    std::vector<Cell> cells_;       // grid cells by cell coordinates
    size_t cell_count_ = 0;
    std::vector<long> next_in_cell_;  // per vertex: the previous vertex of its cell, or -1
};

}  // namespace stl

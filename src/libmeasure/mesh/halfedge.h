#pragma once
// The half-edge mesh on which mesh healing works, and its binding to a BoT: vertex, face and
// half-edge lists addressed by position (every lookup a scan in list order, so that list order
// settles every tie), loaded from and written back into the BoT's arrays.

#include <stdint.h>
#include <tracer/prim/bot.h>

#include <vector>

namespace zarvik_heal {

/// Values whose magnitude is below this count as zero.
constexpr double kZero = 5.3e-11;

/// Thrown when the mesh's links cannot be followed (a missing link, a walk that never ends, a
/// face index out of range); the BoT is then left as it was.
struct InvalidMesh {
    const char *what;
};

struct MeshHalfEdge;

struct MeshVertex {
    int32_t id;
    double position[3];
    MeshHalfEdge *incident;  // one half-edge leaving the vertex
};

struct MeshFace {
    int32_t id;
    MeshHalfEdge *edge;  // representative edge; none for the exterior face (position 0)
};

struct MeshHalfEdge {
    int32_t from;
    int32_t to;
    MeshVertex *origin;
    MeshHalfEdge *twin;
    MeshFace *face;
    MeshHalfEdge *next;
    MeshHalfEdge *prev;
};

/// The triple product P . (Q x R); with all three z below the zero threshold each z counts as 1.
double orient_det(const double *p, const double *q, const double *r);

/// True for a value that counts as zero.
inline bool is_zero(double v) { return v > -kZero && v < kZero; }

/// True for a value at most 0 that does not count as zero.
inline bool clearly_negative(double v) { return v <= 0 && !is_zero(v); }

class PolygonalMesh {
  public:
    PolygonalMesh() = default;
    PolygonalMesh(const PolygonalMesh &) = delete;
    PolygonalMesh &operator=(const PolygonalMesh &) = delete;
    ~PolygonalMesh();

    virtual int source_vertex_count() = 0;
    virtual void load_vertices() = 0;
    virtual int source_face_count() = 0;
    virtual void load_face_edges() = 0;
    virtual void load_half_edges() = 0;
    virtual void load_half_edge_faces() = 0;
    virtual void link_prev_edges() = 0;
    virtual void link_next_edges() = 0;
    virtual void store_vertex_count() = 0;
    virtual void store_face_count() = 0;
    virtual void store_vertex_position(int i) = 0;
    virtual void replace_vertex_index(int new_index, int old_index) = 0;
    virtual void delete_source_vertex(int i) = 0;
    virtual void delete_source_face(int i) = 0;
    virtual void append_source_face() = 0;
    virtual void append_source_vertex(int i) = 0;
    virtual void store_vertices() = 0;
    virtual void store_faces() = 0;

    /// Appends a half-edge with no twin and a clear visited flag, linking it to next and prev.
    MeshHalfEdge *add_half_edge(int32_t from, int32_t to, MeshVertex *origin, MeshFace *face,
                                MeshHalfEdge *next, MeshHalfEdge *prev);
    /// Removes the first half-edge from -> to of the face with this id, with its flag.
    void remove_half_edge(int32_t from, int32_t to, int32_t face_id);
    /// Appends a face with the given representative edge; its id.
    int32_t add_face(MeshHalfEdge *edge);
    /// Removes a vertex record; the ids behind it and the half-edge ends above it drop by one.
    void remove_vertex(MeshVertex *v);
    /// Removes a face record; the ids behind it drop by one.
    void remove_face(MeshFace *f);
    /// The start of the next unvisited boundary loop, or null.
    MeshHalfEdge *next_boundary_loop();

    /// Loads the mesh: vertices, faces, half-edges, their faces, incident edges, twins, links.
    void load();
    /// Writes the mesh back into its source.
    void write_back() {
        store_vertices();
        store_faces();
    }

    /// Follows a link, failing on a missing one.
    static MeshHalfEdge *follow(MeshHalfEdge *h) {
        if (!h) throw InvalidMesh{"missing link"};
        return h;
    }

    std::vector<MeshVertex *> vertices;
    std::vector<MeshFace *> faces;
    std::vector<MeshHalfEdge *> half_edges;
    std::vector<bool> visited;
};

/// The half-edge mesh of one BoT.
class ZarvikMesh : public PolygonalMesh {
  public:
    explicit ZarvikMesh(struct rt_bot_internal *bot) : bot_(bot) {}

    int source_vertex_count() override;
    void load_vertices() override;
    int source_face_count() override;
    void load_face_edges() override;
    void load_half_edges() override;
    void load_half_edge_faces() override;
    void link_prev_edges() override;
    void link_next_edges() override;
    void store_vertex_count() override;
    void store_face_count() override;
    void store_vertex_position(int i) override;
    void replace_vertex_index(int new_index, int old_index) override;
    void delete_source_vertex(int i) override;
    void delete_source_face(int i) override;
    void append_source_face() override;
    void append_source_vertex(int i) override;
    void store_vertices() override;
    void store_faces() override;

    /// The vertex ids of a face record's cycle, written in the BoT's own winding.
    void face_corners(const MeshFace *f, int out[3]) const;

  private:
    /// The cycle of BoT face j by the orientation rule.
    void face_cycle(size_t j, int cycle[3]) const;

    struct rt_bot_internal *bot_;
};

}  // namespace zarvik_heal

#pragma once
// Boundary representations: vertices, edges, trims, loops and faces over tables of 2D curves, 3D
// curves and surfaces, with their construction, edits, clean-up and validity tests.
#include <brepkit/curve_proxy.h>
#include <brepkit/surface_proxy.h>

#include <algorithm>
#include <deque>

class ON_Brep;
class ON_BrepVertex;
class ON_BrepEdge;
class ON_BrepTrim;
class ON_BrepLoop;
class ON_BrepFace;
class ON_RevSurface;

/// A user value hung on an element; the B-rep never reads or frees it.
union ON_U {
    void *p;
    long long i;
    unsigned long long u;
    double d;
};

/// A point of the B-rep where edges meet. Index -1 means none throughout the B-rep.
class BK_EXPORT ON_BrepVertex : public ON_Geometry {
public:
    static const ON_ClassId m_ON_BrepVertex_class_id;
    const ON_ClassId *ClassId() const override;

    ON_BrepVertex() = default;
    explicit ON_BrepVertex(int vertex_index) : m_vertex_index(vertex_index) {}

    ON_Brep *Brep() const { return m_brep; }
    ON_3dPoint Point() const { return point; }
    bool SetPoint(const ON_3dPoint &p);
    /// Number of edges that start or end here (a closed edge counts twice).
    int EdgeCount() const { return m_ei.Count(); }
    /// The vertex's edge number vei, or null.
    ON_BrepEdge *Edge(int vei) const;
    /// The tolerance, or ON_UNSET_VALUE when it has not been set.
    double Tolerance() const { return m_tolerance; }

    bool IsValid(ON_TextLog *text_log = nullptr) const override;
    void Dump(ON_TextLog &text_log) const override;
    int Dimension() const override { return 3; }
    bool GetBBox(double *boxmin, double *boxmax, bool bGrowBox = false) const override;
    bool Transform(const ON_Xform &xform) override;

    ON_3dPoint point = ON_3dPoint(0.0, 0.0, 0.0);
    int m_vertex_index = -1;
    /// Edges using the vertex.
    ON_SimpleArray<int> m_ei;
    double m_tolerance = ON_UNSET_VALUE;

private:
    friend class ON_Brep;
    ON_Brep *m_brep = nullptr;
};

/// An edge: a piece of a 3D curve of the B-rep between two vertices, used by trims.
class BK_EXPORT ON_BrepEdge : public ON_CurveProxy {
public:
    static const ON_ClassId m_ON_BrepEdge_class_id;
    const ON_ClassId *ClassId() const override;

    ON_BrepEdge() = default;
    explicit ON_BrepEdge(int edge_index) : m_edge_index(edge_index) {}

    ON_Brep *Brep() const { return m_brep; }
    /// Vertex 0 (start) or 1 (end), or null.
    ON_BrepVertex *Vertex(int evi) const;
    int TrimCount() const { return m_ti.Count(); }
    /// The edge's trim number eti, or null.
    ON_BrepTrim *Trim(int eti) const;
    using ON_CurveProxy::Trim;
    /// The 3D curve in the B-rep's table, or null.
    const ON_Curve *EdgeCurveOf() const;
    int EdgeCurveIndexOf() const { return m_c3i; }
    /// Puts the edge on another 3D curve of the table, over that curve's whole domain.
    bool ChangeEdgeCurve(int c3i);
    /// Reverses the edge: its vertices swap and its trims' 3D directions toggle.
    bool Reverse() override;

    bool IsValid(ON_TextLog *text_log = nullptr) const override;
    void Dump(ON_TextLog &text_log) const override;

    int m_edge_index = -1;
    int m_c3i = -1;
    int m_vi[2] = {-1, -1};
    /// Trims using the edge.
    ON_SimpleArray<int> m_ti;
    double m_tolerance = ON_UNSET_VALUE;

private:
    friend class ON_Brep;
    ON_Brep *m_brep = nullptr;
};

/// A trim: a piece of a 2D curve in the parameter plane of its face's surface, in a loop, usually
/// running along an edge.
class BK_EXPORT ON_BrepTrim : public ON_CurveProxy {
public:
    static const ON_ClassId m_ON_BrepTrim_class_id;
    const ON_ClassId *ClassId() const override;

    enum TYPE {
        unknown = 0,
        boundary = 1,
        mated = 2,
        seam = 3,
        singular = 4,
        crvonsrf = 5,
        ptonsrf = 6,
        slit = 7,
        trim_type_count = 8
    };

    ON_BrepTrim() = default;
    explicit ON_BrepTrim(int trim_index) : m_trim_index(trim_index) {}

    ON_Brep *Brep() const { return m_brep; }
    ON_BrepLoop *Loop() const;
    ON_BrepFace *Face() const;
    /// The edge, or null for a trim without one (a singular trim).
    ON_BrepEdge *Edge() const;
    /// Start (0) or end (1) vertex, or null.
    ON_BrepVertex *Vertex(int tvi) const;
    const ON_Curve *TrimCurveOf() const;
    int TrimCurveIndexOf() const { return m_c2i; }
    const ON_Curve *EdgeCurveOf() const;
    /// The surface of the trim's face, or null.
    const ON_Surface *SurfaceOf() const;
    int FaceIndexOf() const;
    /// Puts the trim on another 2D curve of the table, over that curve's whole domain.
    bool ChangeTrimCurve(int c2i);
    /// Takes the trim off its edge; the flags also take it off the edge's vertices' use.
    bool RemoveFromEdge(bool bRemoveFromStartVertex, bool bRemoveFromEndVertex);
    /// Puts the trim on an edge with the given 3D direction.
    bool AttachToEdge(int edge_index, bool bRev3d);
    /// Reverses the trim in its parameter plane: vertices swap and the 3D direction toggles.
    bool Reverse() override;

    bool IsValid(ON_TextLog *text_log = nullptr) const override;
    void Dump(ON_TextLog &text_log) const override;

    int m_trim_index = -1;
    int m_c2i = -1;
    int m_ei = -1;
    int m_vi[2] = {-1, -1};
    /// True when the trim runs against its edge.
    bool m_bRev3d = false;
    TYPE m_type = unknown;
    ON_Surface::ISO m_iso = ON_Surface::not_iso;
    int m_li = -1;
    /// Tolerances in the parameter plane (u, v); ON_UNSET_VALUE when not set.
    double m_tolerance[2] = {ON_UNSET_VALUE, ON_UNSET_VALUE};
    /// Box of the trim in the parameter plane.
    ON_BoundingBox m_pbox;
    ON_U m_trim_user = {nullptr};

private:
    friend class ON_Brep;
    ON_Brep *m_brep = nullptr;
};

/// A loop: a closed chain of trims bounding a face in its parameter plane.
class BK_EXPORT ON_BrepLoop : public ON_Geometry {
public:
    static const ON_ClassId m_ON_BrepLoop_class_id;
    const ON_ClassId *ClassId() const override;

    enum TYPE { unknown = 0, outer = 1, inner = 2, slit = 3, crvonsrf = 4, ptonsrf = 5, type_count = 6 };

    ON_BrepLoop() = default;
    explicit ON_BrepLoop(int loop_index) : m_loop_index(loop_index) {}

    ON_Brep *Brep() const { return m_brep; }
    ON_BrepFace *Face() const;
    int TrimCount() const { return m_ti.Count(); }
    /// The loop's trim number lti, or null.
    ON_BrepTrim *Trim(int lti) const;
    const ON_Surface *SurfaceOf() const;

    bool IsValid(ON_TextLog *text_log = nullptr) const override;
    void Dump(ON_TextLog &text_log) const override;
    /// The parameter plane: 2.
    int Dimension() const override { return 2; }
    /// Box of the trims in the parameter plane (z 0).
    bool GetBBox(double *boxmin, double *boxmax, bool bGrowBox = false) const override;
    bool Transform(const ON_Xform &xform) override;

    int m_loop_index = -1;
    ON_SimpleArray<int> m_ti;
    TYPE m_type = unknown;
    int m_fi = -1;
    ON_BoundingBox m_pbox;

private:
    friend class ON_Brep;
    ON_Brep *m_brep = nullptr;
};

/// A face: a surface of the B-rep bounded by loops; m_bRev turns its normal over.
class BK_EXPORT ON_BrepFace : public ON_SurfaceProxy {
public:
    static const ON_ClassId m_ON_BrepFace_class_id;
    const ON_ClassId *ClassId() const override;

    ON_BrepFace() = default;
    explicit ON_BrepFace(int face_index) : m_face_index(face_index) {}

    ON_Brep *Brep() const { return m_brep; }
    int LoopCount() const { return m_li.Count(); }
    /// The face's loop number fli, or null.
    ON_BrepLoop *Loop(int fli) const;
    /// The first loop of type outer, or null.
    ON_BrepLoop *OuterLoop() const;
    const ON_Surface *SurfaceOf() const;
    int SurfaceIndexOf() const { return m_si; }
    /// Puts the face on another surface of the table.
    bool ChangeSurface(int si);
    /// Reparametrizes the face's surface in the direction and moves the trims with it, so that
    /// every trim keeps its points on the surface. A surface shared with another face is copied.
    bool SetDomain(int dir, double t0, double t1) override;
    bool SetDomain(int dir, const ON_Interval &domain) { return SetDomain(dir, domain[0], domain[1]); }
    bool SetDomain(ON_Interval udom, ON_Interval vdom);

    bool IsValid(ON_TextLog *text_log = nullptr) const override;
    void Dump(ON_TextLog &text_log) const override;
    bool Transform(const ON_Xform &xform) override;

    int m_face_index = -1;
    ON_SimpleArray<int> m_li;
    int m_si = -1;
    bool m_bRev = false;
    ON_BoundingBox m_bbox;
    ON_U m_face_user = {nullptr};

private:
    friend class ON_Brep;
    ON_Brep *m_brep = nullptr;
};

/// A table of B-rep elements. Appending keeps the elements where they are, so a reference to
/// an element (the one NewVertex returned, say) stays good while more are made; only removal and
/// compaction move them.
template <class T>
class ON_BrepElementArray {
public:
    int Count() const { return static_cast<int>(a_.size()); }
    unsigned int UnsignedCount() const { return static_cast<unsigned int>(a_.size()); }
    T &operator[](int i) { return a_[static_cast<size_t>(i)]; }
    const T &operator[](int i) const { return a_[static_cast<size_t>(i)]; }
    T &operator[](unsigned int i) { return a_[i]; }
    const T &operator[](unsigned int i) const { return a_[i]; }
    T &operator[](size_t i) { return a_[i]; }
    const T &operator[](size_t i) const { return a_[i]; }
    /// Element i, or null when i is out of range.
    T *At(int i) { return i >= 0 && i < Count() ? &a_[static_cast<size_t>(i)] : nullptr; }
    const T *At(int i) const { return i >= 0 && i < Count() ? &a_[static_cast<size_t>(i)] : nullptr; }
    T *First() { return At(0); }
    const T *First() const { return At(0); }
    T *Last() { return At(Count() - 1); }
    const T *Last() const { return At(Count() - 1); }
    typename std::deque<T>::iterator begin() { return a_.begin(); }
    typename std::deque<T>::iterator end() { return a_.end(); }
    typename std::deque<T>::const_iterator begin() const { return a_.begin(); }
    typename std::deque<T>::const_iterator end() const { return a_.end(); }

    int Capacity() const { return Count(); }
    void Append(const T &x) { a_.push_back(x); }
    /// Appends a default element and returns it.
    T &AppendNew() { return a_.emplace_back(); }
    /// Inserts x before index i (0 <= i <= Count()); other indices are ignored.
    void Insert(int i, const T &x) {
        if (i >= 0 && i <= Count()) a_.insert(a_.begin() + i, x);
    }
    void Reverse() { std::reverse(a_.begin(), a_.end()); }
    void Swap(int i, int j) {
        if (At(i) && At(j)) std::swap(a_[static_cast<size_t>(i)], a_[static_cast<size_t>(j)]);
    }
    /// Sorts with a three-way comparison (-1, 0, 1).
    bool QuickSort(int (*compar)(const T *, const T *)) {
        if (!compar) return false;
        std::sort(a_.begin(), a_.end(), [compar](const T &x, const T &y) { return compar(&x, &y) < 0; });
        return true;
    }
    /// Index of the first element equal to x under the comparison, or -1.
    int Search(const T *x, int (*compar)(const T *, const T *)) const {
        for (int i = 0; i < Count(); ++i)
            if (compar(x, &a_[static_cast<size_t>(i)]) == 0) return i;
        return -1;
    }
    /// Removes the last element, or element i (other indices are ignored).
    void Remove() { if (!a_.empty()) a_.pop_back(); }
    void Remove(int i) {
        if (i >= 0 && i < Count()) a_.erase(a_.begin() + i);
    }
    void Empty() { a_.clear(); }
    void Destroy() { a_.clear(); a_.shrink_to_fit(); }
    /// Room is made as elements come: no-ops kept for callers that reserve.
    void Reserve(size_t) {}
    void SetCapacity(size_t) {}
    /// Sets the count (new elements are default elements); negative counts are ignored.
    void SetCount(int count) {
        if (count >= 0) a_.resize(static_cast<size_t>(count));
    }

private:
    std::deque<T> a_;
};

/// Element tables of a B-rep.
class BK_EXPORT ON_BrepVertexArray : public ON_BrepElementArray<ON_BrepVertex> {};
class BK_EXPORT ON_BrepEdgeArray : public ON_BrepElementArray<ON_BrepEdge> {};
class BK_EXPORT ON_BrepTrimArray : public ON_BrepElementArray<ON_BrepTrim> {};
class BK_EXPORT ON_BrepLoopArray : public ON_BrepElementArray<ON_BrepLoop> {};
class BK_EXPORT ON_BrepFaceArray : public ON_BrepElementArray<ON_BrepFace> {};

/// A boundary representation. The B-rep owns its curves and surfaces; elements refer to them and
/// to each other by index. Calls that make an element return it; when the input is unusable (an
/// index out of range, a degenerate shape) nothing is added and the returned element is a
/// stand-in with index -1 that belongs to no B-rep. Elements keep their places while others are
/// made; Compact, culling and removal renumber and move them.
class BK_EXPORT ON_Brep : public ON_Geometry {
public:
    static const ON_ClassId m_ON_Brep_class_id;
    const ON_ClassId *ClassId() const override;
    static ON_Brep *Cast(ON_Object *p);
    static const ON_Brep *Cast(const ON_Object *p);
    /// A new empty B-rep owned by the caller.
    static ON_Brep *New();
    static ON_Brep *New(const ON_Brep &src);

    ON_Brep() = default;
    ON_Brep(const ON_Brep &src);
    ON_Brep &operator=(const ON_Brep &src);
    ~ON_Brep() override;
    /// Empties every table.
    void Destroy();
    /// A copy owned by the caller.
    ON_Brep *Duplicate() const { return new ON_Brep(*this); }
    ON_Object *DuplicateObject() const override { return Duplicate(); }
    /// A B-rep's B-rep form is a copy of itself.
    bool HasBrepForm() const override { return true; }
    ON_Brep *BrepForm(ON_Brep *brep = nullptr) const override;
    ON::object_type ObjectType() const override;

    // Element access by index (null when out of range).
    ON_BrepVertex *Vertex(int vertex_index) const;
    ON_BrepEdge *Edge(int edge_index) const;
    ON_BrepTrim *Trim(int trim_index) const;
    ON_BrepLoop *Loop(int loop_index) const;
    ON_BrepFace *Face(int face_index) const;

    // Tables of geometry; each call takes the object over and returns its index (-1 for null).
    int AddSurface(ON_Surface *surface);
    int AddEdgeCurve(ON_Curve *curve);
    int AddTrimCurve(ON_Curve *curve);

    // Construction.
    ON_BrepVertex &NewVertex();
    ON_BrepVertex &NewVertex(ON_3dPoint vertex_point, double vertex_tolerance = ON_UNSET_VALUE);
    /// An edge on 3D curve c3i (-1: none yet) over its whole domain, without vertices.
    ON_BrepEdge &NewEdge(int c3i = -1);
    /// An edge from v0 to v1 on 3D curve c3i (-1: none), over the sub-domain when given.
    ON_BrepEdge &NewEdge(ON_BrepVertex &v0, ON_BrepVertex &v1, int c3i = -1, const ON_Interval *edomain = nullptr,
                         double edge_tolerance = ON_UNSET_VALUE);
    /// A trim on 2D curve c2i, in no loop and on no edge.
    ON_BrepTrim &NewTrim(int c2i = -1);
    /// A trim on the edge (against it when bRev3d) on 2D curve c2i, in no loop. The edge's first
    /// trim is typed boundary; a second makes both mated, or seam when both lie in one face.
    ON_BrepTrim &NewTrim(ON_BrepEdge &edge, bool bRev3d, int c2i = -1);
    /// A trim on the edge, appended to the loop.
    ON_BrepTrim &NewTrim(ON_BrepEdge &edge, bool bRev3d, ON_BrepLoop &loop, int c2i = -1);
    /// A trim without edge where a side of the surface collapses to the vertex.
    ON_BrepTrim &NewSingularTrim(ON_BrepVertex &vertex, ON_BrepLoop &loop, ON_Surface::ISO iso, int c2i = -1);
    ON_BrepLoop &NewLoop(ON_BrepLoop::TYPE loop_type);
    ON_BrepLoop &NewLoop(ON_BrepLoop::TYPE loop_type, ON_BrepFace &face);
    /// A face on surface si (-1: none yet).
    ON_BrepFace &NewFace(int si = -1);
    /// A face on a copy of the surface, bounded by its natural boundary; null when the surface
    /// is not valid (nothing is then added).
    ON_BrepFace *NewFace(const ON_Surface &surface);
    /// The outer loop of the face's natural boundary: south, east, north, west. A closed direction
    /// gives one seam edge with two seam trims, a side that collapses to a point a singular trim.
    /// Null (nothing added) when the face has no usable surface.
    ON_BrepLoop *NewOuterLoop(int face_index);
    /// A loop of a face on a plane surface from a chain of 3D curves in the plane: edges on the
    /// curves (duplicated unless bDuplicateCurves is false, when the B-rep takes them over), trims
    /// on the curves in plane coordinates and vertices at the joints. A chain running against the
    /// loop type (counter-clockwise outer, clockwise inner) is reversed; an open chain gives an
    /// open loop. False (nothing added) when the face is not on a plane surface or a curve is
    /// unusable.
    bool NewPlanarFaceLoop(int face_index, ON_BrepLoop::TYPE loop_type, ON_SimpleArray<ON_Curve *> &boundary,
                           bool bDuplicateCurves = true);
    /// The ruled face between two edges (each taken reversed when asked): u along the edges, v
    /// from A to B. Both edges are used by the face; closed edges are joined by a seam edge.
    /// Null (nothing added) when the edges cannot bound a ruled face.
    ON_BrepFace *NewRuledFace(const ON_BrepEdge &edgeA, bool bRevEdgeA, const ON_BrepEdge &edgeB, bool bRevEdgeB);

    // Flags and orientation.
    /// Sets every trim's iso kind from its surface.
    bool SetTrimIsoFlags();
    bool SetTrimIsoFlags(ON_BrepFace &face);
    bool SetTrimIsoFlags(ON_BrepLoop &loop);
    bool SetTrimIsoFlags(ON_BrepTrim &trim);
    /// Sets every trim's type from its edge (boundary, mated, seam, singular); with bLazy only
    /// trims of unknown type.
    bool SetTrimTypeFlags(bool bLazy = false);
    /// Toggles the face's m_bRev.
    void FlipFace(ON_BrepFace &face);
    /// Flips every face.
    void Flip();
    /// Reverses the loop's trims and their order.
    bool FlipLoop(ON_BrepLoop &loop);
    /// +1 counter-clockwise, -1 clockwise, 0 undecided.
    int LoopDirection(const ON_BrepLoop &loop) const;

    // Validity and topology tests.
    bool IsValid(ON_TextLog *text_log = nullptr) const override;
    bool IsValidTopology(ON_TextLog *text_log = nullptr) const;
    bool IsValidGeometry(ON_TextLog *text_log = nullptr) const;
    bool IsValidTolerancesAndFlags(ON_TextLog *text_log = nullptr) const;
    bool IsValidVertex(int vertex_index, ON_TextLog *text_log) const;
    bool IsValidEdge(int edge_index, ON_TextLog *text_log) const;
    bool IsValidTrim(int trim_index, ON_TextLog *text_log) const;
    bool IsValidLoop(int loop_index, ON_TextLog *text_log) const;
    bool IsValidFace(int face_index, ON_TextLog *text_log) const;
    /// No edge is used by more than two trims; reports whether the faces are oriented alike and
    /// whether some edge has one trim.
    bool IsManifold(bool *pbIsOriented = nullptr, bool *pbHasBoundary = nullptr) const;
    /// A closed, oriented manifold, in either orientation.
    bool IsSolid() const;
    /// +1 outward, -1 inward, 0 not a solid.
    int SolidOrientation() const;
    /// Sets the solid orientation (+1, -1, 0 not solid, 2 unknown); it holds until the B-rep changes.
    void SetSolidOrientationForExperts(int solid_orientation);

    // Clean-up.
    /// Removes deleted elements, vertices no edge or trim uses and curves and surfaces no element
    /// uses, renumbering the references.
    bool Compact();
    /// Each culling compacts every table as Compact does.
    bool CullUnusedFaces();
    bool CullUnusedLoops();
    bool CullUnusedTrims();
    bool CullUnusedEdges();
    bool CullUnusedVertices();
    bool CullUnused2dCurves();
    bool CullUnused3dCurves();
    bool CullUnusedSurfaces();
    /// Trims each face's surface to the box of its outer loop, never across a seam; a surface
    /// that other faces share is copied first.
    bool ShrinkSurfaces();
    bool ShrinkSurface(ON_BrepFace &face);
    /// Gives every edge and trim a curve of its own matching it exactly and every face a surface
    /// of its own that is not reversed.
    bool Standardize();
    bool StandardizeEdgeCurve(int edge_index, bool bAdjustEnds = true);
    bool StandardizeTrimCurve(int trim_index);
    bool StandardizeFaceSurface(int face_index);

    // Deleting elements (marked with index -1 until Compact removes them). A deleted element is
    // taken out of the lists of the elements that used it; deleting a vertex, edge, loop or face
    // deletes what hangs on it (the flags say whether edges and vertices left unused go too).
    void DeleteVertex(ON_BrepVertex &vertex);
    void DeleteEdge(ON_BrepEdge &edge, bool bDeleteEdgeVertices);
    void DeleteTrim(ON_BrepTrim &trim, bool bDeleteTrimEdges);
    void DeleteLoop(ON_BrepLoop &loop, bool bDeleteLoopEdges);
    void DeleteFace(ON_BrepFace &face, bool bDeleteFaceEdges);

    // Combining.
    /// Appends copies of the other B-rep's elements and geometry.
    bool Append(const ON_Brep &other);
    /// A B-rep of copies of the listed faces with what they use; into sub_brep when given, else
    /// a new one owned by the caller. Null on a bad index.
    ON_Brep *SubBrep(int subfi_count, const int *sub_fi, ON_Brep *sub_brep = nullptr) const;

    bool Transform(const ON_Xform &xform) override;
    void Dump(ON_TextLog &text_log) const override;
    int Dimension() const override { return 3; }
    bool GetBBox(double *boxmin, double *boxmax, bool bGrowBox = false) const override;

    ON_CurveArray m_C2;
    ON_CurveArray m_C3;
    ON_SurfaceArray m_S;
    ON_BrepVertexArray m_V;
    ON_BrepEdgeArray m_E;
    ON_BrepTrimArray m_T;
    ON_BrepLoopArray m_L;
    ON_BrepFaceArray m_F;

private:
    friend class ON_BrepFace;
    friend class ON_BrepEdge;
    friend class ON_BrepTrim;
    friend class ON_BinaryArchive;  // links the elements of a B-rep it has read
    /// Points the elements back at this B-rep and at its curves and surfaces.
    void RelinkElements();
    void Changed() { m_is_solid = 0; }
    /// 0 unknown, 1 outward solid, 2 inward solid, 3 not a solid.
    mutable int m_is_solid = 0;
};

/// Extrudes the face along the path (its start to end vector); with bCap the face and its moved
/// copy close the solid, which is turned outward whichever way the face points. Returns 1 on
/// success, 0 when nothing was added.
BK_EXPORT int ON_BrepExtrudeFace(ON_Brep &brep, int face_index, const ON_Curve &path_curve, bool bCap = true);

/// A B-rep of one face on the surface of revolution, capped with planar faces where its profile
/// ends on the axis or is closed by asking. The B-rep takes the surface over (the pointer is then
/// null) only when it is made; the result is brep when given, else a new B-rep owned by the
/// caller; null on failure.
BK_EXPORT ON_Brep *ON_BrepRevSurface(ON_RevSurface *&pRevSurface, bool bCapStart, bool bCapEnd,
                                     ON_Brep *brep = nullptr);

/// Orientation of a closed planar curve in the x-y plane (after the transform when given): +1
/// counter-clockwise, -1 clockwise, 0 undecided (open, degenerate or self-cancelling).
BK_EXPORT int ON_ClosedCurveOrientation(const ON_Curve &curve, const ON_Xform *xform = nullptr);

// 4x4 transforms and dense matrices.
#include <brepkit/plane.h>
#include <brepkit/xform.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

const ON_Xform ON_Xform::IdentityTransformation{};
// Goes through Diagonal, so the bottom right entry is 1, not 0. As a transform it sends every
// finite point to the origin.
const ON_Xform ON_Xform::ZeroTransformation{0.0};

ON_Xform::ON_Xform() { Identity(); }
ON_Xform::ON_Xform(double d) { Diagonal(d); }
// The flat array is read row by row: m[7] lands in row 1, column 3, which is the y translation.
ON_Xform::ON_Xform(const double m[16]) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m_xform[i][j] = m[4 * i + j];
}
ON_Xform::ON_Xform(const double m[4][4]) { std::memcpy(m_xform, m, sizeof(m_xform)); }

void ON_Xform::Zero() { std::memset(m_xform, 0, sizeof(m_xform)); }
void ON_Xform::Identity() { Diagonal(1.0); }
// The last diagonal entry stays 1 whatever d is. If it were d as well, the division by w in the
// point product would cancel the scale. With d = 2, (1, 1, 1) goes to (2, 2, 2).
void ON_Xform::Diagonal(double d) {
    Zero();
    m_xform[0][0] = m_xform[1][1] = m_xform[2][2] = d;
    m_xform[3][3] = 1.0;
}

// Points are column vectors, so in a * b the right-hand transform b acts first.
ON_Xform ON_Xform::operator*(const ON_Xform &rhs) const {
    ON_Xform r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) s += m_xform[i][k] * rhs.m_xform[k][j];
            r.m_xform[i][j] = s;
        }
    return r;
}

ON_3dPoint ON_Xform::operator*(const ON_3dPoint &p) const {
    const auto &m = m_xform;
    double x = m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3];
    double y = m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3];
    double z = m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3];
    double w = m[3][0] * p.x + m[3][1] * p.y + m[3][2] * p.z + m[3][3];
    // Brings the result back to w = 1, so (6, 4, 2) with w = 2 becomes (3, 2, 1). With w = 0 there
    // is no finite point to divide out, and x, y and z are returned undivided.
    if (w != 1.0 && w != 0.0) {
        w = 1.0 / w;
        x *= w;
        y *= w;
        z *= w;
    }
    return {x, y, z};
}

// Keeps w as computed, without the division that the 3D point product makes.
ON_4dPoint ON_Xform::operator*(const ON_4dPoint &p) const {
    ON_4dPoint r;
    for (int i = 0; i < 4; ++i)
        r[i] = m_xform[i][0] * p.x + m_xform[i][1] * p.y + m_xform[i][2] * p.z + m_xform[i][3] * p.w;
    return r;
}

// Uses just the upper left 3 x 3 block. A vector is a direction, so neither the translation column
// nor the bottom row acts on it.
ON_3dVector ON_Xform::operator*(const ON_3dVector &v) const {
    const auto &m = m_xform;
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

// Compares bytes, not values: 0.0 and -0.0 count as different, while two NaN entries with the same
// bits count as equal. IsIdentity is the test that takes a tolerance.
bool ON_Xform::operator==(const ON_Xform &o) const { return std::memcmp(m_xform, o.m_xform, sizeof(m_xform)) == 0; }

// The comparison is written as a negated <= so that a NaN entry, for which any comparison is
// false, makes the result false.
bool ON_Xform::IsIdentity(double tol) const {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(std::fabs(m_xform[i][j] - (i == j ? 1.0 : 0.0)) <= tol)) return false;
    return true;
}

bool ON_Xform::IsValid() const {
    for (const auto &row : m_xform)
        for (double v : row)
            if (!ON_IsValid(v)) return false;
    return true;
}

// Reduces a copy to upper triangular form and multiplies the pivots. Taking the largest entry of
// the column as pivot keeps the factors f at magnitude 1 or less, which limits the growth of
// rounding errors.
double ON_Xform::Determinant() const {
    ON_Matrix a(4, 4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) a[i][j] = m_xform[i][j];
    // Gaussian elimination with partial pivoting.
    double det = 1.0;
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        // The pivot is the largest entry left in the column, so a zero here means that the rest of
        // the column is zero and the matrix is singular. It also keeps the division below from
        // dividing by zero.
        if (a[p][c] == 0.0) return 0.0;
        if (p != c) {
            // Swapping two rows changes the sign of the determinant, so det is negated to make up
            // for it.
            for (int j = 0; j < 4; ++j) std::swap(a[p][j], a[c][j]);
            det = -det;
        }
        det *= a[c][c];
        for (int r = c + 1; r < 4; ++r) {
            double f = a[r][c] / a[c][c];
            for (int j = c; j < 4; ++j) a[r][j] -= f * a[c][j];
        }
    }
    return det;
}

// Works on a copy, so a singular transform is left as it was. The pivot output is a plain success
// mark, 1.0 or 0.0, and not the size of a pivot. With tolerance 0.0, small but nonzero pivots are
// accepted.
bool ON_Xform::Invert(double *pivot) {
    ON_Matrix a(4, 4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) a[i][j] = m_xform[i][j];
    if (!a.Invert(0.0)) {
        if (pivot) *pivot = 0.0;
        return false;
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m_xform[i][j] = a[i][j];
    if (pivot) *pivot = 1.0;
    return true;
}

// When there is no inverse the result is an unchanged copy of this transform. The caller can tell
// the two cases apart through pivot, which is then 0.0.
ON_Xform ON_Xform::Inverse(double *pivot) const {
    ON_Xform r = *this;
    r.Invert(pivot);
    return r;
}

void ON_Xform::Transpose() {
    // The inner loop starts right of the diagonal so that each pair is swapped once. Going over
    // the full square would swap everything back.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) std::swap(m_xform[i][j], m_xform[j][i]);
}

ON_Xform ON_Xform::TranslationTransformation(const ON_3dVector &d) {
    ON_Xform x;
    x.Translation(d);
    return x;
}
ON_Xform ON_Xform::TranslationTransformation(double dx, double dy, double dz) {
    return TranslationTransformation(ON_3dVector(dx, dy, dz));
}
ON_Xform ON_Xform::DiagonalTransformation(double d) { return ON_Xform(d); }
// The translation makes up for what the scale does to the fixed point. With fixed.x = 10 and s = 3
// the offset is -20, and 3 * 10 - 20 is 10 again.
ON_Xform ON_Xform::ScaleTransformation(const ON_3dPoint &fixed, double s) {
    ON_Xform x(s);
    x.m_xform[0][3] = (1.0 - s) * fixed.x;
    x.m_xform[1][3] = (1.0 - s) * fixed.y;
    x.m_xform[2][3] = (1.0 - s) * fixed.z;
    return x;
}
ON_Xform ON_Xform::RotationTransformation(double angle, const ON_3dVector &axis, const ON_3dPoint &center) {
    ON_Xform x;
    x.Rotation(angle, axis, center);
    return x;
}
ON_Xform ON_Xform::MirrorTransformation(const ON_3dPoint &p, const ON_3dVector &n) {
    ON_Xform x;
    x.Mirror(p, n);
    return x;
}

// Replaces the whole matrix, as Scale, Rotation and Mirror also do. To combine transforms,
// multiply them instead of calling these one after another.
void ON_Xform::Translation(const ON_3dVector &d) {
    Identity();
    m_xform[0][3] = d.x;
    m_xform[1][3] = d.y;
    m_xform[2][3] = d.z;
}

void ON_Xform::Scale(double sx, double sy, double sz) {
    Identity();
    m_xform[0][0] = sx;
    m_xform[1][1] = sy;
    m_xform[2][2] = sz;
}

void ON_Xform::Rotation(double angle, const ON_3dVector &axis, const ON_3dPoint &center) {
    Rotation(std::sin(angle), std::cos(angle), axis, center);
}

// Takes the sine and cosine as given and does not check that they belong to one angle. If the unit
// axis comes out as zero, the transform stays the identity.
void ON_Xform::Rotation(double s, double c, const ON_3dVector &axis, const ON_3dPoint &center) {
    Identity();
    ON_3dVector u = axis.UnitVector();
    if (u.IsZero()) return;
    // Rodrigues' formula: R = c·I + s·[u]x + (1 - c)·u uᵀ.
    double t = 1.0 - c;
    // For the axis (0, 0, 1) with s = 1 and c = 0 the rows are (0, -1, 0), (1, 0, 0), (0, 0, 1), a
    // quarter turn that takes x to y. About the centre (1, 0, 0) the translation is then (1, -1,
    // 0).
    double r[3][3] = {{c + t * u.x * u.x, t * u.x * u.y - s * u.z, t * u.x * u.z + s * u.y},
                      {t * u.y * u.x + s * u.z, c + t * u.y * u.y, t * u.y * u.z - s * u.x},
                      {t * u.z * u.x - s * u.y, t * u.z * u.y + s * u.x, c + t * u.z * u.z}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m_xform[i][j] = r[i][j];
        // The centre stays fixed: translation = center - R·center.
        m_xform[i][3] = center[i] - (r[i][0] * center.x + r[i][1] * center.y + r[i][2] * center.z);
    }
}

void ON_Xform::Rotation(const ON_Plane &p0, const ON_Plane &p1) {
    // Point with frame coordinates (a, b, c) in p0 goes to the point with the same coordinates in p1.
    ON_Xform to_world1, from_world0;
    // The axes of p1 go into columns, which turns frame coordinates into world points. The axes of
    // p0 go into rows: that transpose is the inverse as long as the axes are perpendicular unit
    // vectors, which is taken for granted here.
    for (int i = 0; i < 3; ++i) {
        to_world1.m_xform[i][0] = p1.xaxis[i];
        to_world1.m_xform[i][1] = p1.yaxis[i];
        to_world1.m_xform[i][2] = p1.zaxis[i];
        to_world1.m_xform[i][3] = p1.origin[i];
        from_world0.m_xform[0][i] = p0.xaxis[i];
        from_world0.m_xform[1][i] = p0.yaxis[i];
        from_world0.m_xform[2][i] = p0.zaxis[i];
    }
    // Chosen so that the origin of p0 maps to (0, 0, 0). The product below then applies
    // from_world0 first and to_world1 second.
    for (int i = 0; i < 3; ++i)
        from_world0.m_xform[i][3] = -(from_world0.m_xform[i][0] * p0.origin.x + from_world0.m_xform[i][1] * p0.origin.y +
                                      from_world0.m_xform[i][2] * p0.origin.z);
    *this = to_world1 * from_world0;
}

void ON_Xform::Mirror(const ON_3dPoint &p, const ON_3dVector &normal) {
    Identity();
    ON_3dVector n = normal.UnitVector();
    if (n.IsZero()) return;
    // d is the signed distance of the mirror plane from the origin along n. With p = (5, 0, 0) and
    // n along x, d is 5, the x entry is -1 and the translation is 10, so x = 7 goes to 3 and x = 5
    // stays put.
    double d = n.x * p.x + n.y * p.y + n.z * p.z;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m_xform[i][j] = (i == j ? 1.0 : 0.0) - 2.0 * n[i] * n[j];
        m_xform[i][3] = 2.0 * d * n[i];
    }
}

// ---- Dense matrices

ON_Matrix::ON_Matrix() = default;
// Create starts by freeing m_a, so the member's default value has to be null before this body
// runs. The copy constructor depends on the same thing.
ON_Matrix::ON_Matrix(int r, int c) { Create(r, c); }
ON_Matrix::ON_Matrix(const ON_Matrix &o) { *this = o; }
ON_Matrix &ON_Matrix::operator=(const ON_Matrix &o) {
    // Create frees the old storage first, so assigning a matrix to itself would lose its entries
    // without the address test. An empty source leaves m_a null, and the copy is skipped.
    if (this != &o && Create(o.m_row_count, o.m_col_count) && m_a)
        std::memcpy(m_a, o.m_a, sizeof(double) * static_cast<size_t>(m_row_count) * static_cast<size_t>(m_col_count));
    return *this;
}
ON_Matrix::~ON_Matrix() { Destroy(); }

// The old contents go even when the new size is refused, which leaves a 0 x 0 matrix. A size with
// a zero count is accepted and has no storage. New entries start at zero, in one block laid out
// row by row.
bool ON_Matrix::Create(int r, int c) {
    Destroy();
    if (r < 0 || c < 0) return false;
    m_row_count = r;
    m_col_count = c;
    if (r > 0 && c > 0) m_a = new double[static_cast<size_t>(r) * static_cast<size_t>(c)]();
    return true;
}

void ON_Matrix::Destroy() {
    delete[] m_a;
    m_a = nullptr;
    m_row_count = m_col_count = 0;
}

// Gives null for a row out of range or a matrix with no storage. The column is not checked, so in
// m[i][j] the caller must keep j below the column count.
double *ON_Matrix::operator[](int i) {
    return (i >= 0 && i < m_row_count && m_a) ? m_a + static_cast<size_t>(i) * static_cast<size_t>(m_col_count) : nullptr;
}
const double *ON_Matrix::operator[](int i) const {
    return (i >= 0 && i < m_row_count && m_a) ? m_a + static_cast<size_t>(i) * static_cast<size_t>(m_col_count) : nullptr;
}

void ON_Matrix::Zero() {
    if (m_a) std::fill(m_a, m_a + static_cast<size_t>(m_row_count) * static_cast<size_t>(m_col_count), 0.0);
}

void ON_Matrix::SetDiagonal(double d) {
    Zero();
    for (int i = 0; i < std::min(m_row_count, m_col_count); ++i) (*this)[i][i] = d;
}

bool ON_Matrix::Transpose() {
    // A matrix that is not square changes shape, so the result is built apart and then assigned.
    ON_Matrix t(m_col_count, m_row_count);
    for (int i = 0; i < m_row_count; ++i)
        for (int j = 0; j < m_col_count; ++j) t[j][i] = (*this)[i][j];
    *this = t;
    return true;
}

bool ON_Matrix::Multiply(const ON_Matrix &a, const ON_Matrix &b) {
    if (a.m_col_count != b.m_row_count || a.m_row_count == 0 || b.m_col_count == 0) return false;
    // The product is collected apart from the operands, so either of them may be this matrix. An
    // inner size of zero passes the test above and gives a product filled with zeros.
    ON_Matrix r(a.m_row_count, b.m_col_count);
    for (int i = 0; i < a.m_row_count; ++i)
        for (int j = 0; j < b.m_col_count; ++j) {
            double s = 0.0;
            for (int k = 0; k < a.m_col_count; ++k) s += a[i][k] * b[k][j];
            r[i][j] = s;
        }
    *this = r;
    return true;
}

bool ON_Matrix::Invert(double zero_tolerance) {
    if (!IsSquare()) return false;
    return InvertRows(m_a, m_row_count, zero_tolerance);
}

// Takes n * n entries in one block, row by row, and writes the inverse over them at the very end.
// On failure m is untouched, so the caller still has the input.
bool ON_Matrix::InvertRows(double *m, int n, double zero_tolerance) {
    if (!m || n < 1) return false;
    // Small matrices (the Newton steps' 2 x 2 and 3 x 3) work on the stack.
    constexpr int kSmall = 4;
    double small_a[kSmall * kSmall], small_inv[kSmall * kSmall];
    int small_col[kSmall];
    std::vector<double> big_a, big_inv;
    std::vector<int> big_col;
    const size_t nn = static_cast<size_t>(n) * static_cast<size_t>(n);
    if (n > kSmall) {
        big_a.resize(nn);
        big_inv.resize(nn);
        big_col.resize(static_cast<size_t>(n));
    }
    // These pointers lead into the vectors when n > 4, so the vectors must not be resized from
    // here on.
    double *const a_rows = n > kSmall ? big_a.data() : small_a, *const inv_rows = n > kSmall ? big_inv.data() : small_inv;
    int *const col_of = n > kSmall ? big_col.data() : small_col;
    auto a = [&](int i) { return a_rows + static_cast<size_t>(i) * static_cast<size_t>(n); };
    auto inv = [&](int i) { return inv_rows + static_cast<size_t>(i) * static_cast<size_t>(n); };
    std::memcpy(a_rows, m, sizeof(double) * nn);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) inv(i)[j] = i == j ? 1.0 : 0.0;
    // Gauss-Jordan elimination with full pivoting; column swaps are undone on the rows of the
    // inverse at the end.
    for (int k = 0; k < n; ++k) col_of[k] = k;
    for (int k = 0; k < n; ++k) {
        int pr = k, pc = k;
        // Starts below zero so that a remaining block of zeros still sets best to 0, which then
        // fails the test against a tolerance of 0. If the block holds nothing but NaN, best stays
        // -1 and the test fails as well.
        double best = -1.0;
        for (int i = k; i < n; ++i)
            for (int j = k; j < n; ++j)
                if (std::fabs(a(i)[j]) > best) {
                    best = std::fabs(a(i)[j]);
                    pr = i;
                    pc = j;
                }
        if (!(best > zero_tolerance)) return false;
        if (pr != k)
            for (int j = 0; j < n; ++j) {
                std::swap(a(pr)[j], a(k)[j]);
                std::swap(inv(pr)[j], inv(k)[j]);
            }
        // A column swap renames the unknowns, so it is recorded in col_of and not applied to inv.
        // For rows (0, 2), (1, 0) the pivot 2 is in column 1, and col_of becomes 1, 0. The
        // finished inv rows (0.5, 0) and (0, 1) are then stored as rows 1 and 0, giving the
        // inverse (0, 1), (0.5, 0).
        if (pc != k) {
            for (int i = 0; i < n; ++i) std::swap(a(i)[pc], a(i)[k]);
            std::swap(col_of[pc], col_of[k]);
        }
        // Copied because the loop turns a(k)[k] itself into 1, and the entries after it would then
        // be divided by the wrong number.
        double p = a(k)[k];
        for (int j = 0; j < n; ++j) {
            a(k)[j] /= p;
            inv(k)[j] /= p;
        }
        for (int i = 0; i < n; ++i) {
            if (i == k) continue;
            // Copied for the same reason: the loop clears a(i)[k] on the way, while the later
            // columns still need the old value.
            double f = a(i)[k];
            if (f == 0.0) continue;
            for (int j = 0; j < n; ++j) {
                a(i)[j] -= f * a(k)[j];
                inv(i)[j] -= f * inv(k)[j];
            }
        }
    }
    // a is now a column permutation of the identity: row k of the result belongs to unknown col_of[k].
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j) m[static_cast<size_t>(col_of[k]) * static_cast<size_t>(n) + static_cast<size_t>(j)] = inv(k)[j];
    return true;
}

// combmem: the members of a combination with their matrices as parameters (angles,
// translation, scales and a key point; rotations about a point or an axis; a translation; a
// scale), printed in one of seven forms or replaced from them.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <tracer/v4.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/getopt.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_combtext_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_private.h"

namespace {

// Prints a combination's members with transform parameters, or rebuilds its member tree from such
// words. The command function picks the path: a name alone prints, a name with -r and no words
// empties the tree, and a name with words replaces the members. Printing takes matrices apart into
// angles, translation and scales; replacing goes the other way, from words through unit conversion
// to a matrix. Except in form 0, that matrix is multiplied onto the one the member had before. The
// word count of a form, its table of parameter kinds and its matrix builder must agree.
constexpr double kDeg2Rad = 0.017453292519943295;
constexpr double kRad2Deg = 57.29577951308232;
constexpr double kUnitTol = 1.1920928955078125e-7;  // 2^-23
constexpr double kTinyLen = 2.220446049250313e-16;  // 2^-52
constexpr double kTinyScale = 1e-77;

const char *const kUsage =
    "[-i type] [-r type] comb [op1 name1 az1 el1 tw1 x1 y1 z1 sa1 sx1 sy1 sz1 ...]";

// Words per member of each form, operator and name included.
constexpr int kWords[7] = {15, 15, 8, 8, 9, 5, 9};

// The parameters of a member matrix in the angles-translation-scales form.
struct Params {
    // The defaults describe an unchanged member: no turn, no shift, scales of one. Angles are held
    // in radians, and combmem_get turns them into degrees as it prints.
    double az = 0, el = 0, tw = 0, tx = 0, ty = 0, tz = 0, sa = 1, sx = 1, sy = 1, sz = 1;
};

bool near_unit(double v) { return std::fabs(v - 1.0) < 1e-6 || std::fabs(v + 1.0) < 1e-6; }

// The angles (radians), translation and scales of a member matrix: false for no matrix or one
// that the matrix check refuses (the parameters then neutral).
bool combmem_disassemble_mat(const double *m, Params &p) {
    // Resetting first means that a caller who ignores a false result still has usable neutral
    // values, as combmem_get does after logging a bad matrix.
    p = Params();
    if (!m) return false;
    // The overall scale is the inverse of the last matrix element, matching scaled_transform: a
    // scale of 2 is stored there as 0.5 and read back as 2.
    p.sa = 1.0 / m[15];
    // Each axis scale is the length of one of the first three columns. A column (0, 3, 0) gives 3
    // and is divided down to (0, 1, 0) below, so that the angles are read from unit columns.
    p.sx = std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]);
    p.sy = std::sqrt(m[1] * m[1] + m[5] * m[5] + m[9] * m[9]);
    p.sz = std::sqrt(m[2] * m[2] + m[6] * m[6] + m[10] * m[10]);
    mat_t w;
    MAT_COPY(w, m);
    const double len[3] = {p.sx, p.sy, p.sz};
    for (int j = 0; j < 3; ++j) {
        if (std::fabs(len[j] - 1.0) <= kUnitTol) continue;
        w[j] /= len[j];
        w[j + 4] /= len[j];
        w[j + 8] /= len[j];
    }
    // The check runs on the copy with its scales divided out, because the angle formulas below
    // hold only for a rotation. On refusal the scales already found are dropped too.
    if (zn_mat_ck("combmem_disassemble_mat", w) != 0) {
        p = Params();
        return false;
    }
    p.tx = w[3];
    p.ty = w[7];
    p.tz = w[11];
    // By the layout in rotation(), this element is minus the sine of the elevation, so x is the
    // size of its cosine. Dividing the other elements by x leaves the sines and cosines of azimuth
    // and twist.
    const double c = w[2];
    const double x = std::sqrt(1.0 - c * c);
    double e, f, d;
    bool twist_negative = false;
    if (std::fabs(x) < 1e-6) {
        // With the elevation at 90 degrees up or down, x is near zero and cannot be a divisor.
        // Azimuth and twist then turn about the same axis, so the twist is reported as 0 and the
        // azimuth carries both: at +90, azimuth 50 with twist 20 comes back as azimuth 30.
        e = w[5];
        f = w[4];
        d = 1.0;
    } else {
        e = w[0] / x;
        f = -w[1] / x;
        d = w[10] / x;
        twist_negative = -w[6] / x < 0;
    }
    p.az = near_unit(e) ? 0.0 : std::acos(e);
    p.el = near_unit(x) ? 0.0 : std::acos(x);
    p.tw = near_unit(d) ? 0.0 : std::acos(d);
    // An arc cosine is never negative, so the signs come from the sines: f has the sign of the
    // azimuth's sine, while c is the negated sine of the elevation and so flips on a positive
    // value.
    if (f < 0) p.az = -p.az;
    if (c > 0) p.el = -p.el;
    if (twist_negative) p.tw = -p.tw;
    return true;
}

void translation(mat_t m, double x, double y, double z) {
    MAT_IDN(m);
    m[3] = x;
    m[7] = y;
    m[11] = z;
}

// The product of the matrices, left to right.
void product(mat_t out, std::initializer_list<const double *> ms) {
    MAT_IDN(out);
    for (const double *m : ms) {
        mat_t t;
        zn_mat_mul(t, out, m);
        MAT_COPY(out, t);
    }
}

// Angles are in radians. Points are column vectors: an azimuth of 90 degrees alone makes the first
// column (0, 1, 0), turning x into y. combmem_disassemble_mat reads single elements of this
// layout, so a changed sign or position here must be matched there.
void rotation(mat_t r, double az, double el, double tw) {
    const double ca = std::cos(az), sa = std::sin(az), ce = std::cos(el), se = std::sin(el);
    const double ct = std::cos(tw), st = std::sin(tw);
    MAT_IDN(r);
    r[0] = ca * ce;
    r[1] = -sa * ce;
    r[2] = -se;
    r[4] = ct * sa - st * ca * se;
    r[5] = ca * ct + sa * se * st;
    r[6] = -ce * st;
    r[8] = ca * ct * se + sa * st;
    r[9] = -ct * sa * se + ca * st;
    r[10] = ce * ct;
}

// T(t) T(k) S T(-k) T(k) R T(-k) for the angles-translation-scales forms (R the identity for
// the scale form); the identity for a scale too small to use.
void scaled_transform(mat_t m, const double *v, bool rotate, bool axis_scales) {
    // v: az el tw tx ty tz sa sx sy sz kx ky kz (rotate) or sa sx sy sz kx ky kz.
    const double *s = rotate ? v + 6 : v;
    const double *k = s + 4;
    MAT_IDN(m);
    // The limit covers all four scales, even when the axis scales are not applied. It also keeps
    // the division by the overall scale below away from zero; negative scales pass, as only the
    // size is tested.
    for (int i = 0; i < 4; ++i)
        if (std::fabs(s[i]) < kTinyScale) return;
    mat_t sm;
    MAT_IDN(sm);
    if (axis_scales) {
        if (std::fabs(s[1] - 1.0) >= kUnitTol) sm[0] = s[1];
        if (std::fabs(s[2] - 1.0) >= kUnitTol) sm[5] = s[2];
        if (std::fabs(s[3] - 1.0) >= kUnitTol) sm[10] = s[3];
    }
    if (std::fabs(s[0] - 1.0) >= kUnitTol) sm[15] = 1.0 / s[0];
    mat_t tk, tnk;
    translation(tk, k[0], k[1], k[2]);
    translation(tnk, -k[0], -k[1], -k[2]);
    // Moving the key point to the origin and back keeps it fixed. With the key point at x = 10 and
    // an x scale of 2, a point at 12 goes to 2, then 4, then 14.
    if (!rotate) {
        product(m, {tk, sm, tnk});
        return;
    }
    mat_t t, r;
    translation(t, v[3], v[4], v[5]);
    rotation(r, v[0], v[1], v[2]);
    // The rightmost matrix acts first: the point is turned about the key point, scaled about it,
    // and finally shifted. The inner pair of key point moves cancels out.
    product(m, {t, tk, sm, tnk, tk, r, tnk});
}

// The transform of one member in form type from its parameters, lengths already in base
// units and angles in radians (type 3's in degrees).
void member_transform(mat_t m, int type, const double *v, bool axis_scales) {
    mat_t r;
    switch (type) {
        case 0:
        case 1:
            scaled_transform(m, v, true, axis_scales);
            // If the matrix check refuses the result with separate axis scales, the transform is
            // built again with the overall scale alone, so angles and translation still take
            // effect.
            if (axis_scales && zn_mat_ck("combmem_set", m) != 0) scaled_transform(m, v, true, false);
            return;
        case 2:
            rotation(r, v[0], v[1], v[2]);
            zn_mat_xform_about_pnt(m, r, v + 3);
            return;
        case 3:
            zn_mat_angles(r, v[0], v[1], v[2]);
            zn_mat_xform_about_pnt(m, r, v + 3);
            return;
        case 4: {
            vect_t d = {v[3], v[4], v[5]};
            // The axis needs unit length: (0, 0, 2) has a squared length of 4 and becomes (0, 0,
            // 1). A direction too short to divide by is set to zero instead.
            const double sq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            if (std::sqrt(sq) < kTinyLen) {
                d[0] = d[1] = d[2] = 0.0;
            } else if (std::fabs(sq - 1.0) > kUnitTol) {
                const double len = std::sqrt(sq);
                for (double &c : d) c /= len;
            }
            zn_mat_arb_rot(m, v, d, v[6]);
            return;
        }
        case 5:
            translation(m, v[0], v[1], v[2]);
            return;
        default:
            scaled_transform(m, v, false, axis_scales);
            return;
    }
}

// Which parameters of each form are lengths (L) or angles in radians (A).
const char *const kKinds[7] = {"AAALLL....LLL", "AAALLL....LLL", "AAALLL", "...LLL",
                               "LLL...A",       "LLL",           "....LLL"};

char op_char(int op) {
    return op == OP_UNION ? 'u' : op == OP_INTERSECT ? '+' : op == OP_SUBTRACT ? '-' : '?';
}

// The combination, read: its entry, or null with the reason in the result.
struct directory *read_comb(struct ged *gedp, const char *cmd, const char *name,
                            struct rt_db_internal *intern) {
    struct directory *dp = db_lookup(gedp->dbip, name, 1);
    if (!dp) {
        zu_vls_printf(gedp->ged_result, "%s: Warning - %s not found in database.\n", cmd, name);
        return nullptr;
    }
    // The directory flag settles the kind before anything is read, so another object is refused
    // without loading it.
    if (!(dp->d_flags & RT_DIR_COMB)) {
        zu_vls_printf(gedp->ged_result, "%s: Warning - %s not a combination\n", cmd, name);
        return nullptr;
    }
    if (rt_db_get_internal(intern, dp, gedp->dbip, nullptr) != ID_COMBINATION) {
        zu_vls_printf(gedp->ged_result, "Database read error, aborting");
        return nullptr;
    }
    return dp;
}

int combmem_get(struct ged *gedp, const char *cmd, const char *name, int type) {
    struct rt_db_internal intern;
    if (!read_comb(gedp, cmd, name, &intern)) return GED_ERROR;
    std::vector<struct rt_tree_array> members;
    _ged_comb_members(static_cast<struct rt_comb_internal *>(intern.idb_ptr), members);
    // The combination is released before the list is printed, so the listed nodes must not depend
    // on its tree. They have their own release at the end.
    rt_db_free_internal(&intern);
    static const char *const neutral[7] = {
        "0.0 0.0 0.0 0.0 0.0 0.0 1.0 1.0 1.0 1.0 0.0 0.0 0.0",
        "0.0 0.0 0.0 0.0 0.0 0.0 1.0 1.0 1.0 1.0 0.0 0.0 0.0",
        "0.0 0.0 0.0 0.0 0.0 0.0",
        "0.0 0.0 0.0 0.0 0.0 0.0",
        "0.0 0.0 0.0 0.0 0.0 0.0 0.0",
        "0.0 0.0 0.0",
        "1.0 1.0 1.0 1.0 0.0 0.0 0.0"};
    for (const struct rt_tree_array &m : members) {
        const char op = op_char(m.op);
        const struct tree_db_leaf &leaf = m.node->tr_l;
        // Only form 0 looks at the matrix. The other forms print neutral values, which fit their
        // relative meaning in combmem_set: form 5 given back as three zeros multiplies the
        // member's previous matrix by the identity.
        if (type != 0 || !leaf.tl_mat) {
            zu_vls_printf(gedp->ged_result, "%c {%s} %s\n", op, leaf.tl_name, neutral[type]);
            continue;
        }
        Params p;
        if (!combmem_disassemble_mat(leaf.tl_mat, p)) zu_log("Found bad matrix for %s\n", leaf.tl_name);
        zu_vls_printf(gedp->ged_result,
                      "%c {%s} %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf 0.0 0.0 0.0\n", op,
                      leaf.tl_name, p.az * kRad2Deg, p.el * kRad2Deg, p.tw * kRad2Deg, p.tx, p.ty,
                      p.tz, p.sa, p.sx, p.sy, p.sz);
    }
    _ged_free_members(members);
    return GED_OK;
}

int combmem_set(struct ged *gedp, const char *cmd, const char *name, int type, int count,
                const char *const *words) {
    struct rt_db_internal intern;
    struct directory *dp = read_comb(gedp, cmd, name, &intern);
    if (!dp) return GED_ERROR;
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    std::vector<struct rt_tree_array> previous, members;
    _ged_comb_members(comb, previous);
    const int per = kWords[type];
    const double local2base = gedp->dbip->dbi_local2base;
    for (int i = 0; i < count / per; ++i) {
        const char *const *w = words + i * per;
        int op = OP_UNION;
        switch (db_str2op(w[0])) {
            case DB_OP_INTERSECT: op = OP_INTERSECT; break;
            case DB_OP_UNION: op = OP_UNION; break;
            case DB_OP_SUBTRACT: op = OP_SUBTRACT; break;
            default:
                zu_vls_printf(gedp->ged_result,
                              "combmem_set: unrecognized relation %c (assuming UNION)\n", w[0][0]);
        }
        const char *member = w[1];
        double v[13];
        bool numbers = true;
        // The kinds string of a form has one character per parameter, two fewer than its words.
        // The longest forms have 15 words, which fills the 13 places of v.
        for (int k = 0; k < per - 2; ++k) {
            numbers = numbers && std::sscanf(w[2 + k], "%lf", &v[k]) == 1;
            if (kKinds[type][k] == 'L') v[k] *= local2base;
            if (kKinds[type][k] == 'A') v[k] *= kDeg2Rad;
        }
        mat_t m;
        // A word that is not a number does not stop the command. The member gets the identity
        // here, which in forms 1 to 6 leaves a matching previous matrix as it was.
        if (numbers)
            member_transform(m, type, v, true);
        else
            MAT_IDN(m);
        // Members are matched by position and name together. If a and b become x, a and b, then a
        // now stands where b was, so neither keeps its earlier matrix.
        const bool same = (size_t)i < previous.size() && previous[(size_t)i].node->tr_l.tl_mat &&
                          std::strcmp(previous[(size_t)i].node->tr_l.tl_name, member) == 0;
        // Form 0 states the whole matrix and replaces the old one. The other forms are changes:
        // the new transform stands on the left and so acts after the previous one.
        if (type != 0 && same) {
            const double *prev = previous[(size_t)i].node->tr_l.tl_mat;
            mat_t combined;
            zn_mat_mul(combined, m, prev);
            if (type != 5) {
                // Forms 1 and 6 carry axis scales that can spoil the product, so they get a second
                // try with the overall scale alone.
                if (zn_mat_ck("combmem_set", combined) != 0 && (type == 1 || type == 6) && numbers) {
                    member_transform(m, type, v, false);
                    zn_mat_mul(combined, m, prev);
                }
                // The parameters are thrown away; only whether the product can be taken apart
                // matters. If it cannot, the member keeps its previous matrix.
                Params p;
                if (zn_mat_ck("combmem_set", combined) != 0 || !combmem_disassemble_mat(combined, p))
                    MAT_COPY(combined, prev);
            }
            MAT_COPY(m, combined);
        }
        members.push_back({_ged_member_leaf(member, m), op});
    }
    // The previous nodes can go only now, because the loop compares names with them and multiplies
    // by their matrices.
    _ged_free_members(previous);
    db_free_tree(comb->tree);
    // Only the tree is exchanged, so the combination's other fields are written back as they were
    // read.
    comb->tree = members.empty() ? nullptr : db_mkduvo_tree(members.data(), members.size());
    if (rt_db_put_internal(dp, gedp->dbip, &intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Unable to write new combination into database.\n");
        return GED_ERROR;
    }
    return GED_OK;
}

int combmem_clear(struct ged *gedp, const char *cmd, const char *name) {
    struct rt_db_internal intern;
    struct directory *dp = read_comb(gedp, cmd, name, &intern);
    if (!dp) return GED_ERROR;
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    db_free_tree(comb->tree);
    comb->tree = nullptr;
    if (rt_db_put_internal(dp, gedp->dbip, &intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Unable to write combination into database - %s\n", name);
        return GED_ERROR;
    }
    return GED_OK;
}

}  // namespace

int ged_combmem_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], kUsage, GED_HELP);
    int get_type = 0, set_type = 0;
    bool set_given = false;
    // The option scanner keeps its position in a global, so it must be set back to the first
    // argument for each command.
    zu_optind = 1;
    int c;
    while ((c = zu_getopt(argc, (char *const *)argv, "i:r:")) != -1) {
        if (c != 'i' && c != 'r') continue;
        int t = -1;
        if (std::sscanf(zu_optarg, "%d", &t) != 1 || t < 0 || t > 6)
            return _ged_edit_usage(gedp, argv[0], kUsage, GED_ERROR);
        if (c == 'i') get_type = t;
        if (c == 'r') {
            set_type = t;
            set_given = true;
        }
    }
    const int n = argc - zu_optind + 1;  // the name and the member words, plus one
    if (n < 2) return _ged_edit_usage(gedp, argv[0], kUsage, GED_ERROR);
    const char *name = argv[zu_optind];
    if (n == 2 && !set_given) return combmem_get(gedp, argv[0], name, get_type);
    // The replacing forms write.
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    // Giving -r without member words means replacing the members with none, so the form number has
    // no effect here.
    if (n == 2) return combmem_clear(gedp, argv[0], name);
    // For "combmem -r 5 c u a 1 2 3" n is 7, leaving 5 words, exactly one member of form 5. Words
    // given without -r are taken as form 0, whatever -i says. A partial member is refused before
    // the combination is read.
    if ((n - 2) % kWords[set_type] != 0)
        return _ged_edit_usage(gedp, argv[0], kUsage, GED_ERROR);
    return combmem_set(gedp, argv[0], name, set_type, n - 2, argv + zu_optind + 1);
}

// Path queries of the drawing state: path texts to hash paths and back, validity, operators,
// matrices, colours and bounding boxes along paths, top objects and the debugging dumps.

#include <geocmd/dbi_state.h>
#include "dbi_state_private.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>

#include <geocmd/draw_cache.h>
#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/ls.h>
#include <tracer/mem.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <zg/tol.h>
#include <zn/mat.h>
#include <zu/color.h>
#include <zu/hash.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/lod.h>
#include <zv/view.h>

namespace {

// Size of a cached box record: three minima, then three maxima, as doubles. Records of another
// size are rejected on reading.
constexpr size_t kBoxBytes = 6 * sizeof(double);

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Splits a path text into elements: an unescaped '/' separates, a backslash escapes the next
// character (an escaped backslash stays one backslash), empty elements are dropped.
std::vector<std::string> split_elements(const char *p) {
    // The text a\/b/c gives "a/b" and "c", and //a/ gives just "a".
    std::vector<std::string> out;
    std::string cur;
    for (; *p; ++p) {
        if (*p == '\\') {
            // The break still lets the element gathered so far be stored after the loop.
            if (!p[1]) break;  // a trailing backslash escapes nothing
            cur += *++p;
            continue;
        }
        if (*p == '/') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
            continue;
        }
        cur += *p;
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Drops each backslash and keeps the character after it as it is.
std::string unescape(const std::string &s) {
    // Two backslashes in a row give one, and a lone backslash at the end is dropped.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\') {
            if (i + 1 < s.size()) out += s[++i];
            continue;
        }
        out += s[i];
    }
    return out;
}

// Transforms a point as a point: the homogeneous row product, divided by w.
void xform_point(fastf_t out[3], const fastf_t *m, const fastf_t in[3]) {
    // The inputs are copied first, so out may be the same array as in. The matrix is stored by
    // rows, with the translation in elements 3, 7 and 11.
    const fastf_t x = in[0], y = in[1], z = in[2];
    fastf_t w = m[12] * x + m[13] * y + m[14] * z + m[15];
    // Avoids a division by zero. Otherwise w scales the result: an identity matrix with m[15] = 2
    // turns (2,4,6) into (1,2,3).
    if (w == 0.0) w = 1.0;
    out[0] = (m[0] * x + m[1] * y + m[2] * z + m[3]) / w;
    out[1] = (m[4] * x + m[5] * y + m[6] * z + m[7]) / w;
    out[2] = (m[8] * x + m[9] * y + m[10] * z + m[11]) / w;
}

// Grows the box and never shrinks it, so the values first put in bmin and bmax count towards the
// result. A caller wanting just the merged boxes starts with bmin very large and bmax very small.
void extend(point_t *bmin, point_t *bmax, const fastf_t p[3]) {
    for (int i = 0; i < 3; ++i) {
        if (p[i] < (*bmin)[i]) (*bmin)[i] = p[i];
        if (p[i] > (*bmax)[i]) (*bmax)[i] = p[i];
    }
}

void merge_box(point_t *bmin, point_t *bmax, const fastf_t *mat, const std::array<fastf_t, 6> &b) {
    fastf_t lo[3] = {b[0], b[1], b[2]};
    fastf_t hi[3] = {b[3], b[4], b[5]};
    // A null matrix means the box is merged as it stands.
    if (mat) {
        fastf_t t[3];
        xform_point(t, mat, lo);
        memcpy(lo, t, sizeof(t));
        xform_point(t, mat, hi);
        memcpy(hi, t, sizeof(t));
    }
    extend(bmin, bmax, lo);
    extend(bmin, bmax, hi);
}

void set_identity(fastf_t *m) {
    // The diagonal of a 4x4 matrix stored in a row is at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

}  // namespace

// Compares character by character, but takes a run of digits as one number, so "a2" sorts before
// "a10". Names that differ in spelling but not in value, such as "a1" and "a01", compare equal; a
// result of 0 does not prove the names identical.
extern "C" int natural_compare(const char *a, const char *b) {
    // Null pointers are treated as empty strings, which sort first.
    if (!a) a = "";
    if (!b) b = "";
    for (;;) {
        // When one name is the beginning of the other, the shorter comes first.
        if (!*a || !*b) return (!*a && !*b) ? 0 : (!*a ? -1 : 1);
        const bool da = is_digit(*a), db = is_digit(*b);
        if (!da && !db) {
            // The cast fixes the order on platforms where plain char is unsigned: bytes above 127
            // count as negative and sort before ASCII.
            if (*a != *b) return (signed char)*a < (signed char)*b ? -1 : 1;
            ++a;
            ++b;
            continue;
        }
        // A digit sorts before a non-digit, whatever their character codes.
        if (da != db) return da ? -1 : 1;
        char *ea = nullptr, *eb = nullptr;
        // Base 0 lets a prefix choose the base, so "010" is read as 8. At least one digit is
        // consumed on both sides, so the loop always moves on.
        const unsigned long long va = strtoull(a, &ea, 0);
        const unsigned long long vb = strtoull(b, &eb, 0);
        if (va != vb) return va < vb ? -1 : 1;
        a = ea;
        b = eb;
    }
}

// max_len 0 means the whole path, and a max_len beyond the end is cut to the path's size.
unsigned long long DbiState::path_hash(const std::vector<unsigned long long> &path,
                                       size_t max_len) {
    return path_hash(path.data(), (max_len && max_len < path.size()) ? max_len : path.size());
}

// An empty path hashes to 0, the value the lookups here treat as no hash. Otherwise the raw bytes
// of the elements are hashed in sequence, so the order of the elements matters.
unsigned long long DbiState::path_hash(const unsigned long long *elements, size_t n) {
    if (!n) return 0;
    return (unsigned long long)zu_data_hash(elements, n * sizeof(unsigned long long));
}

// Turns a path text into one hash per element, or an empty vector on any failure: null or empty
// text, a repeated object, or an arc the tables do not hold. A path of one element has no arc to
// check, so an unknown name still gives a hash; valid_hash answers whether it is known.
std::vector<unsigned long long> DbiState::digest_path(const char *path) {
    std::vector<unsigned long long> none;
    if (!path) return none;
    while (*path == '/') ++path;
    if (!*path) return none;

    std::vector<std::string> elements = split_elements(path);
    std::vector<unsigned long long> phe;
    for (std::string &e : elements) {
        e = unescape(e);
        // The characters are hashed without a terminator, as in tops(), so the same name gives the
        // same hash in both.
        phe.push_back((unsigned long long)zu_data_hash(e.data(), e.size()));
    }
    if (phe.empty()) return none;

    // A path that repeats an object is cyclic
    std::unordered_set<unsigned long long> seen;
    // insert reports false for a hash already present, so "a/b/a" is refused at its third element.
    for (unsigned long long h : phe) {
        if (!seen.insert(h).second) return none;
    }

    // Every element must be a child of the one before it
    for (size_t i = 1; i < phe.size(); ++i) {
        // Member sets are looked up under the element itself first. An element that is an instance
        // has its set under the object it refers to, which instance_bases supplies.
        auto cs = child_sets.find(phe[i - 1]);
        if (cs == child_sets.end()) {
            auto base = instance_bases.find(phe[i - 1]);
            if (base != instance_bases.end()) cs = child_sets.find(base->second);
        }
        // An element with no member set cannot have a child. This ends without a log line, while a
        // set that lacks the child is logged.
        if (cs == child_sets.end()) return none;
        if (cs->second.empty() || !cs->second.count(phe[i])) {
            zu_log("Invalid element path: %s\n", elements[i].c_str());
            return none;
        }
    }
    return phe;
}

// Known means present in any of four tables, two of which hold removed and missing names. A 1
// therefore does not promise that get_hdp finds a directory entry.
int DbiState::valid_hash(unsigned long long phash) {
    if (!phash) return 0;
    if (instance_texts.count(phash)) return 1;
    if (!removed_names.empty() && removed_names.count(phash)) return 1;
    if (dp_by_hash.count(phash)) return 1;
    if (missing_names.count(phash)) return 1;
    return 0;
}

// An empty path counts as valid, since no element fails.
int DbiState::valid_hash_path(const std::vector<unsigned long long> &phashes) {
    for (unsigned long long h : phashes) {
        if (!valid_hash(h)) return 0;
    }
    return 1;
}

// Appends to opath without emptying it, so print_path can build a path piece by piece. The tables
// are tried in the same order as in valid_hash and the first hit gives the text. The return tells
// whether text was added.
int DbiState::print_hash(struct zu_vls *opath, unsigned long long phash) {
    if (!phash) return 0;
    if (auto it = instance_texts.find(phash); it != instance_texts.end()) {
        zu_vls_strcat(opath, it->second.c_str());
        return 1;
    }
    if (auto it = removed_names.find(phash); it != removed_names.end()) {
        zu_vls_strcat(opath, it->second.c_str());
        return 1;
    }
    if (auto it = dp_by_hash.find(phash); it != dp_by_hash.end()) {
        zu_vls_strcat(opath, it->second->d_namep);
        return 1;
    }
    if (auto it = missing_names.find(phash); it != missing_names.end()) {
        zu_vls_strcat(opath, it->second.c_str());
        return 1;
    }
    // A hash no table knows (the database changed without an update, or a child that is a
    // hidden object) contributes no text: report it, append nothing and let the caller go on.
    zu_log("DbiState::print_hash failure, dbi_state::%d - a hash not known to the database's "
           "DbiState was passed in.  This can happen when the dbip contents change and "
           "dbi_state->update() isn't called in the parent application after doing so.\n",
           727);
    return 0;
}

// Replaces the contents of opath with the names joined by "/". pmax limits the number of elements,
// with 0 for all: a, b, c with pmax 2 gives "a/b".
void DbiState::print_path(struct zu_vls *opath, const std::vector<unsigned long long> &path,
                          size_t pmax, int verbose) {
    if (!opath || path.empty()) return;
    zu_vls_trunc(opath, 0);
    for (size_t i = 0; i < path.size() && (!pmax || i < pmax); ++i) {
        if (verbose && i > 0) {
            auto m = instance_matrices.find(path[i - 1]);
            if (m != instance_matrices.end() && (m->second.empty() || !m->second.count(path[i])))
                zu_vls_strcat(opath, "[M]");
        }
        const int named = print_hash(opath, path[i]);
        // The separator is written after an element that produced text and has a successor within
        // the limit. An unknown element in the middle therefore leaves no double slash: a,
        // unknown, b prints "a/b".
        if (named && (!pmax || i + 1 < pmax) && i + 1 < path.size()) zu_vls_putc(opath, '/');
    }
}

// The returned pointer refers to a buffer held by this object, which the next call overwrites;
// copy the text if it must last.
const char *DbiState::pathstr(const std::vector<unsigned long long> &path, size_t pmax) {
    print_path(&path_text, path, pmax, 0);
    return zu_vls_cstr(&path_text);
}

// Uses a buffer separate from pathstr's, so one result of each can be used in the same expression.
// Two results of hashstr cannot.
const char *DbiState::hashstr(unsigned long long h) {
    zu_vls_trunc(&hash_text, 0);
    print_hash(&hash_text, h);
    return zu_vls_cstr(&hash_text);
}

// Tries the hash as an object first, then as an instance, whose base object leads to the entry.
// Null means neither worked, and callers must test for it.
struct directory *DbiState::get_hdp(unsigned long long phash) {
    if (!phash) return nullptr;
    if (auto it = dp_by_hash.find(phash); it != dp_by_hash.end()) return it->second;
    if (auto b = instance_bases.find(phash); b != instance_bases.end()) {
        if (auto it = dp_by_hash.find(b->second); it != dp_by_hash.end()) return it->second;
    }
    return nullptr;
}

// Returns a character code: '-' for subtraction, '+' for intersection, 'u' for the rest. Unknown
// parents and children also give 'u', so that answer does not show that the arc exists.
int DbiState::bool_op(unsigned long long phash, unsigned long long chash) {
    if (!phash) return 'u';
    auto p = child_ops.find(phash);
    if (p == child_ops.end()) return 'u';
    auto c = p->second.find(chash);
    if (c == p->second.end()) return 'u';
    if (c->second == OP_SUBTRACT) return '-';
    if (c->second == OP_INTERSECT) return '+';
    return 'u';
}

// One subtracted arc anywhere along the path is enough: a/b by union and b/c by subtraction gives
// 1. The walk goes from the top and ends with 0 at the first arc missing from the table.
int DbiState::path_is_subtraction(const std::vector<unsigned long long> &path) {
    if (path.size() < 2) return 0;
    for (size_t i = 1; i < path.size(); ++i) {
        auto p = child_ops.find(path[i - 1]);
        if (p == child_ops.end()) return 0;
        auto c = p->second.find(path[i]);
        if (c == p->second.end()) return 0;
        if (c->second == OP_SUBTRACT) return 1;
    }
    return 0;
}

// The first key is the parent, the second the member in it. On a return of 0 mat is left
// untouched, so the caller must not read it unless it was set before.
int DbiState::get_matrix(fastf_t *mat, unsigned long long p_key, unsigned long long i_key) {
    if (!mat || !p_key || !i_key) return 0;
    auto p = instance_matrices.find(p_key);
    if (p == instance_matrices.end()) return 0;
    auto m = p->second.find(i_key);
    if (m == p->second.end()) return 0;
    memcpy(mat, m->second.data(), sizeof(fastf_t) * 16);
    return 1;
}

// Multiplies the arc matrices from the top down, each new one on the right, so the arc nearest the
// leaf acts on a point first. A return of 0 means that no arc had a matrix; mat then holds
// identity and can still be used.
int DbiState::get_path_matrix(fastf_t *mat, const std::vector<unsigned long long> &path) {
    if (!mat) return 0;
    set_identity(mat);
    if (path.size() < 2) return 0;
    int have = 0;
    for (size_t i = 1; i < path.size(); ++i) {
        mat_t step, prod;
        if (!get_matrix(step, path[i - 1], path[i])) continue;
        // The product goes to a separate matrix because mat is also one of the inputs.
        zn_mat_mul(prod, mat, step);
        memcpy(mat, prod, sizeof(mat_t));
        have = 1;
    }
    return have;
}

// Packs red in the lowest byte, then green, then blue: (1,2,3) becomes 1 + 2*256 + 3*65536 =
// 197121.
unsigned int DbiState::color_int(struct zu_color *c) {
    if (!c) return 0;
    int r = 0, g = 0, b = 0;
    zu_color_to_rgb_ints(c, &r, &g, &b);
    return (unsigned int)r + 256u * (unsigned int)g + 65536u * (unsigned int)b;
}

// The reverse of color_int: 197121 gives back (1,2,3). Bits above the lowest 24 are ignored.
void DbiState::int_color(struct zu_color *c, unsigned int cval) {
    if (!c) return;
    const unsigned char rgb[3] = {(unsigned char)(cval & 0xff), (unsigned char)((cval >> 8) & 0xff),
                                  (unsigned char)((cval >> 16) & 0xff)};
    zu_color_from_rgb_chars(c, rgb);
}

// path_rgb fills rgb whether or not it finds a colour, so c receives the default when the return
// is 0. A null c just asks whether a colour exists.
int DbiState::path_color(struct zu_color *c, const std::vector<unsigned long long> &elements) {
    unsigned char rgb[3];
    const int found = path_rgb(rgb, elements);
    if (c) zu_color_from_rgb_chars(c, rgb);
    return found;
}

// Tries three sources in a fixed order: the region-id table, an inherited colour, then the nearest
// own colour. The first hit returns 1, so a table range covering a region id overrides colours set
// on the objects.
int DbiState::path_rgb(unsigned char rgb[3], const std::vector<unsigned long long> &elements) {
    auto set = [rgb](unsigned char r, unsigned char g, unsigned char b) {
        rgb[0] = r;
        rgb[1] = g;
        rgb[2] = b;
    };
    // The region-id colour table
    const struct mater *table = dbip ? db_mater_head(dbip) : nullptr;
    if (table && !elements.empty()) {
        for (unsigned long long e : elements) {
            auto rid = region_ids.find(e);
            if (rid == region_ids.end()) continue;
            for (const struct mater *m = table; m; m = m->next) {
                // Both ends of the range belong to it. Where ranges overlap, the entry earlier in
                // the list wins.
                if (rid->second < m->low || rid->second > m->high) continue;
                set(m->r, m->g, m->b);
                return 1;
            }
        }
    }
    auto set_packed = [&set](unsigned int cval) {
        set((unsigned char)(cval & 0xff), (unsigned char)((cval >> 8) & 0xff),
            (unsigned char)((cval >> 16) & 0xff));
    };
    // A colour inherited from above (only a combination with a colour of its own passes one on)
    for (unsigned long long e : elements) {
        if (inherit_flags.empty() || colors.empty()) break;
        // Elements are read from the top down, so the highest inheriting combination with a colour
        // overrides those below it.
        if (!inherit_flags.count(e)) continue;
        auto col = colors.find(e);
        if (col == colors.end()) continue;
        set_packed(col->second);
        return 1;
    }
    // The nearest own colour, from the leaf up
    for (auto it = elements.rbegin(); it != elements.rend() && !colors.empty(); ++it) {
        auto col = colors.find(*it);
        if (col == colors.end()) continue;
        set_packed(col->second);
        return 1;
    }
    set(255, 0, 0);
    // The 0 lets a caller tell the default red from an object that is really red.
    return 0;
}

// Merges the object's box into *bmin and *bmax instead of replacing them, so the caller must
// initialise both. A null curr_mat stands for identity.
int DbiState::get_bbox(point_t *bmin, point_t *bmax, const fastf_t *curr_mat,
                       unsigned long long hash) {
    std::unordered_set<unsigned long long> active;
    return bbox_walk(bmin, bmax, curr_mat, hash, active);
}

// The box query proper. `active` holds the combinations whose members are being visited: a
// member that leads back to one of them (a cyclic reference) is not entered again, which would
// never end.
int DbiState::bbox_walk(point_t *bmin, point_t *bmax, const fastf_t *curr_mat,
                        unsigned long long hash, std::unordered_set<unsigned long long> &active) {
    if (!bmin || !bmax || !hash) return 0;

    unsigned long long c = hash;
    if (auto b = instance_bases.find(hash); b != instance_bases.end()) c = b->second;

    if (auto b = bounds.find(c); b != bounds.end()) {
        // Boxes are kept in the object's own coordinates and placed at merge time, so one cached
        // box serves the object under different matrices.
        merge_box(bmin, bmax, curr_mat, b->second);
        return 1;
    }

    // The members' boxes
    bool member_merged = false;
    auto cs = child_sets.find(c);
    if (cs != child_sets.end() && !cs->second.empty() && !active.count(c)) {
        active.insert(c);
        for (unsigned long long g : cs->second) {
            mat_t m;
            int r;
            // With a matrix on the arc, the member is visited under curr_mat times that matrix.
            // Without one, it inherits curr_mat unchanged, null included.
            if (get_matrix(m, c, g)) {
                if (curr_mat) {
                    mat_t prod;
                    zn_mat_mul(prod, curr_mat, m);
                    r = bbox_walk(bmin, bmax, prod, g, active);
                } else {
                    r = bbox_walk(bmin, bmax, m, g, active);
                }
            } else {
                r = bbox_walk(bmin, bmax, curr_mat, g, active);
            }
            if (r) member_merged = true;
        }
        // active holds just the chain being descended. Taking c out again lets a combination used
        // in two separate branches be entered in both.
        active.erase(c);
    }

    // The object's own box: cached, or computed and cached
    std::array<fastf_t, 6> box;
    bool have_box = false;
    if (dcache) {
        void *data = nullptr;
        const size_t n = draw_cache_get(dcache, hash, "bb", &data);
        // The record is accepted only at its exact size. One of another size is logged, and the
        // box is computed afresh below.
        if (n == kBoxBytes && data) {
            double d[6];
            // The record holds doubles whatever type fastf_t is, so it is read into doubles and
            // converted one by one.
            memcpy(d, data, kBoxBytes);
            for (int i = 0; i < 6; ++i) box[i] = d[i];
            have_box = true;
        } else if (n) {
            zu_log("Incorrect data size found loading cached bounds data\n");
        }
        draw_cache_get_done(dcache);
    }

    struct directory *dp = get_hdp(hash);
    if (!dp) return 0;

    if (!have_box) {
        bool lod_box = false;
        // A mesh with level-of-detail data already has its box stored there, which saves loading
        // its geometry. A zero key or a failed create falls through to the general computation.
        if (dp->d_minor_type == ID_BOT && gedp && gedp->ged_lod_ctx) {
            const uint64_t key = zv_mesh_lod_key_get(gedp->ged_lod_ctx, dp->d_namep);
            struct zv_mesh_lod *lod = key ? zv_mesh_lod_create(gedp->ged_lod_ctx, key) : nullptr;
            if (lod) {
                for (int i = 0; i < 3; ++i) {
                    box[i] = lod->bmin[i];
                    box[i + 3] = lod->bmax[i];
                }
                // The box was copied out above, since lod cannot be read after this call.
                zv_mesh_lod_destroy(lod);
                lod_box = true;
            }
        }
        // A combination has no box of its own to compute (its row has neither a box nor a
        // plot operation, so rt_bound_instance always fails for it): only its members count.
        if (!lod_box && (dp->d_flags & RT_DIR_COMB)) return member_merged ? 1 : 0;
        if (!lod_box) {
            struct zg_tess_tol ttol;
            memset(&ttol, 0, sizeof(ttol));
            ttol.magic = ZG_TESS_TOL_MAGIC;
            struct zn_tol tol;
            tol.magic = ZN_TOL_MAGIC;
            // The tolerance fields depend on each other: dist_sq must be the square of dist, here
            // 0.00000025, and para is 1 - perp, here 0.999999. Change them together.
            tol.dist = 0.0005;
            tol.dist_sq = tol.dist * tol.dist;
            tol.perp = 1e-6;
            tol.para = 1 - tol.perp;
            mat_t ident;
            // Identity gives the box in the object's own coordinates, the form in which boxes are
            // cached.
            set_identity(ident);
            point_t lo, hi;
            if (rt_bound_instance(&lo, &hi, dp, dbip, &ttol, &tol, ident) < 0)
                return member_merged ? 1 : 0;
            for (int i = 0; i < 3; ++i) {
                box[i] = lo[i];
                box[i + 3] = hi[i];
            }
        }
        double d[6];
        for (int i = 0; i < 6; ++i) d[i] = box[i];
        draw_cache_write(dcache, hash, "bb", d, kBoxBytes);
    }

    bounds[hash] = box;
    // curr_mat is applied here, after the box was stored, so the cached values stay free of this
    // placement.
    merge_box(bmin, bmax, curr_mat, box);
    return 1;
}

// Gives the box of the last element, placed by the matrices of the arcs above it; the members
// beside the path do not count. As in get_bbox, the box is merged into the caller's values.
int DbiState::get_path_bbox(point_t *bmin, point_t *bmax,
                            const std::vector<unsigned long long> &path) {
    if (!bmin || !bmax || path.empty()) return 0;
    if (path.size() == 1) return get_bbox(bmin, bmax, nullptr, path[0]);
    mat_t m;
    set_identity(m);
    bool have = false;
    for (size_t i = 1; i < path.size(); ++i) {
        mat_t step, prod;
        if (!get_matrix(step, path[i - 1], path[i])) continue;
        zn_mat_mul(prod, m, step);
        memcpy(m, prod, sizeof(mat_t));
        have = true;
    }
    // When no arc had a matrix, null is passed, so the walk skips transforms that would change
    // nothing.
    return get_bbox(bmin, bmax, have ? m : nullptr, path.back());
}

// Returns the hashes of the top objects in natural name order. With show_cyclic, objects found on
// reference loops below them follow; those come from a hash set and are in no particular order.
std::vector<unsigned long long> DbiState::tops(bool show_cyclic) {
    std::vector<unsigned long long> out;
    if (!dbip) return out;
    // Being a top object depends on the reference counts, so they are brought up to date before
    // the listing.
    db_update_nref(dbip);
    struct directory **dpv = nullptr;
    const size_t n = db_ls(dbip, LS_SEL_TOP, nullptr, &dpv);
    if (!n) return out;
    // The array belongs to the caller, so it is copied and freed at once; the directory entries it
    // points to are not freed.
    std::vector<struct directory *> entries(dpv, dpv + n);
    zu_free(dpv, "directory pointer array");
    // natural_compare puts "part2" before "part10".
    std::sort(entries.begin(), entries.end(), [](struct directory *a, struct directory *b) {
        return natural_compare(a->d_namep, b->d_namep) < 0;
    });
    for (struct directory *dp : entries)
        out.push_back((unsigned long long)zu_data_hash(dp->d_namep, strlen(dp->d_namep)));
    if (show_cyclic) {
        std::unordered_set<unsigned long long> cyclic;
        const std::vector<unsigned long long> top_hashes = out;
        for (unsigned long long t : top_hashes) {
            std::vector<unsigned long long> path;
            gather_cyclic(cyclic, t, path);
        }
        out.insert(out.end(), cyclic.begin(), cyclic.end());
    }
    return out;
}

// Walks down from hash, with path_hashes as the chain of ancestors, and records each object met
// again below itself. For a holding b and b holding a, the second visit to a records a and turns
// back, which ends the recursion. On return path_hashes is as it was on entry.
void DbiState::gather_cyclic(std::unordered_set<unsigned long long> &cyclic,
                             unsigned long long hash,
                             std::vector<unsigned long long> &path_hashes) {
    path_hashes.push_back(hash);
    // The search leaves out the last element, the one just pushed, which would otherwise match
    // itself at every call.
    if (std::find(path_hashes.begin(), path_hashes.end() - 1, hash) != path_hashes.end() - 1) {
        cyclic.insert(hash);
        path_hashes.pop_back();
        return;
    }
    if (auto cs = child_sets.find(hash); cs != child_sets.end()) {
        for (unsigned long long c : cs->second) gather_cyclic(cyclic, c, path_hashes);
    }
    path_hashes.pop_back();
}

// Collects the text of each path from hash down to an object without a member set or to a repeated
// object, which ends a loop. The set sorts the texts and drops duplicates, as when a combination
// has the same member path twice.
void DbiState::print_leaves(std::set<std::string> &leaves, unsigned long long hash,
                            std::vector<unsigned long long> &path_hashes) {
    path_hashes.push_back(hash);
    const bool repeats =
        std::find(path_hashes.begin(), path_hashes.end() - 1, hash) != path_hashes.end() - 1;
    auto cs = child_sets.find(hash);
    if (repeats || cs == child_sets.end()) {
        struct zu_vls p = ZU_VLS_EMPTY;
        // A limit of 0 prints the whole chain, and the last argument turns on the extra marks of
        // the verbose form.
        print_path(&p, path_hashes, 0, 1);
        leaves.insert(zu_vls_cstr(&p));
        zu_vls_free(&p);
    } else {
        for (unsigned long long c : cs->second) print_leaves(leaves, c, path_hashes);
    }
    path_hashes.pop_back();
}

void DbiState::print_dbi_state(struct zu_vls *outvls, bool report_view_states) {
    struct zu_vls tmp = ZU_VLS_EMPTY;
    // With outvls given, the dump is appended to what it holds. Without it, the text is built in
    // tmp and goes to standard output at the end.
    struct zu_vls *out = outvls ? outvls : &tmp;

    std::set<std::string> leaves;
    // Cyclic objects are included as starting points, so their loops are also listed from the
    // object that repeats.
    for (unsigned long long t : tops(true)) {
        std::vector<unsigned long long> path;
        print_leaves(leaves, t, path);
    }
    for (const std::string &l : leaves) zu_vls_printf(out, "%s\n", l.c_str());

    if (report_view_states) {
        struct zview *cv = gedp ? gedp->ged_current_view : nullptr;
        if (cv) {
            zu_vls_printf(out, "\nDefault:\n");
            get_view_state(cv)->print_view_state(out);
        }
        if (!view_states.empty()) {
            // Grouping by name gives a sorted listing. Each name keeps a list of states, so views
            // sharing a name are all printed.
            std::map<std::string, std::vector<ZViewState *>> by_name;
            for (auto &[v, vs] : view_states) {
                // The current view was already printed under "Default:".
                if (v == cv) continue;
                by_name[zu_vls_cstr(&v->gv_name)].push_back(vs);
            }
            if (!by_name.empty()) zu_vls_printf(out, "\nViews:\n");
            for (auto &[name, states] : by_name) {
                // This warning goes to standard output even when the dump is written to outvls.
                if (states.size() > 1)
                    printf("Warning:  %zu views with name %s\n", states.size(), name.c_str());
                for (ZViewState *vs : states) {
                    zu_vls_printf(out, "\n%s:\n", name.c_str());
                    vs->print_view_state(out);
                }
            }
        }
    }

    if (!outvls) printf("%s\n", zu_vls_cstr(&tmp));
    // tmp is freed in both cases; when outvls was given, nothing was written to it.
    zu_vls_free(&tmp);
}

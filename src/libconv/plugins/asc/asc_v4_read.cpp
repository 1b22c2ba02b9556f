// Reading the v4 text form: the records of an old-format database, one tagged line (and its
// data lines) each, turned into objects through the database-writing calls.
//
// Hostile counts: an "N" line of a version other than 1, a "P" line without "Q" lines, an "n"
// line with no planes and a "w" record without "END_PIPE" are skipped with "unable to convert";
// a "Q" vertex count above 5 uses 5; no array is sized beyond what the lines read can fill (the
// arrays of counted groups grow as their lines come). Nothing here ends the process: a record
// that cannot be read or written logs its message and stops the read, and what was read before
// it stays in the database.

#include "asc_v4.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <topomesh/nmg_ck.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mem.h>
#include <tracer/prim/dsp.h>
#include <tracer/prim/ebm.h>
#include <tracer/prim/pipe.h>
#include <tracer/prim/poly.h>
#include <tracer/prim/sketch.h>
#include <tracer/prim/vol.h>
#include <tracer/wdb.h>
#include <zu/bitv.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/struct.h>
#include <zu/units.h>
#include <zu/vls.h>

namespace {

// A read that cannot go on; its message is logged where it is thrown.
struct Stop {};

// Ends the whole read, unlike unable(), which gives up one record. The message is logged before
// the throw because Stop carries no text; asc_v4_read catches it and returns -1. Formats with
// fewer than two %s leave the spare arguments unused.
[[noreturn]] void stop(const char *fmt, const std::string &a = "", const std::string &b = "") {
    zu_log(fmt, a.c_str(), b.c_str());
    throw Stop{};
}

// The reader's state: the current line, the name of the current record, the streams and the
// ARS in progress.
struct ascv4_rstate {
    // Holds the current line until the next next_line(). rd_comb and rd_bot may leave a line here
    // that belongs to the following record.
    zu_vls line;
    zu_vls name;
    FILE *fp = nullptr;
    rt_wdb *wdbp = nullptr;
    // The ARS in progress: its curves (each allocated when its first point comes).
    char *ars_name = nullptr;
    int ars_ncurves = 0;
    int ars_ptspercurve = 0;
    // Curve and point that the next coordinates go to; rd_ars_b moves them on as the B lines come.
    int ars_curve = 0;
    int ars_pt = 0;
    fastf_t **ars_curves = nullptr;

    ascv4_rstate() {
        zu_vls_init(&line);
        zu_vls_init(&name);
    }
    // Also releases an ARS whose B lines stopped before its last curve was full.
    ~ascv4_rstate() {
        free_ars();
        zu_vls_free(&line);
        zu_vls_free(&name);
    }
    // Drops the ARS in progress and resets its counters. It can be called at any time, since the
    // pointers are nulled afterwards.
    void free_ars() {
        if (ars_curves) {
            // The bound is inclusive because rd_ars_a allocates one slot more than there are
            // curves; slots of curves not yet begun are null.
            for (int i = 0; i <= ars_ncurves; ++i) zu_free(ars_curves[i], "ars curve");
            zu_free(ars_curves, "ars curves");
        }
        ars_curves = nullptr;
        if (ars_name) zu_free(ars_name, "ars name");
        ars_name = nullptr;
        ars_ncurves = ars_ptspercurve = ars_curve = ars_pt = 0;
    }
    // Reads the next line into `line`; false at end of input.
    bool next_line() {
        zu_vls_trunc(&line, 0);
        return zu_vls_gets(&line, fp) >= 0;
    }
    const char *text() const { return zu_vls_addr(&line); }
};

// The terminating null counts as a separator, which is what stops Fields::next at the end of the
// text.
bool is_sep(char c) { return c == ' ' || c == '\t' || c == '\0' || c == '\n' || c == '\r'; }

// Walks the space-separated fields of a line.
struct Fields {
    // Points into the caller's text and owns nothing, so fields taken from rs.text() have to be
    // read before next_line() refills that buffer.
    const char *p;
    explicit Fields(const char *s) : p(s) {}
    void skip_space() {
        while (*p && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    }
    // At the end of the text this returns an empty string, so the number readers below give 0 for
    // a missing field instead of failing.
    std::string next() {
        skip_space();
        const char *s = p;
        while (!is_sep(*p)) ++p;
        return std::string(s, p);
    }
    void skip(int n = 1) {
        for (int i = 0; i < n; ++i) next();
    }
    int i() { return atoi(next().c_str()); }
    long l() { return atol(next().c_str()); }
    double f() { return atof(next().c_str()); }
    // Skips blanks first, so that trailing spaces do not count as one more, empty field.
    bool done() {
        skip_space();
        return *p == '\0';
    }
};

// The space-separated numbers of a text.
std::vector<double> numbers(const char *s) {
    // A field that is not a number still takes its place as 0: "1 2.5 x" gives 1, 2.5 and 0.
    std::vector<double> out;
    Fields f(s);
    while (!f.done()) out.push_back(atof(f.next().c_str()));
    return out;
}

// A vector made of unit length unless it is nearly so already, or nearly zero.
void unitize(double *v) {
    const double m2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // A vector already this close to unit length keeps its exact digits instead of being rounded
    // again.
    if (fabs(m2 - 1.0) < 1.1920928955078125e-07) return;
    // Guards the division below: a vector with next to no length has no usable direction and
    // becomes zero. Otherwise (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
    if (m2 < 2.220446049250313e-16 * 2.220446049250313e-16) {
        v[0] = v[1] = v[2] = 0.0;
        return;
    }
    const double m = sqrt(m2);
    for (int k = 0; k < 3; ++k) v[k] /= m;
}

double mag(const double *v) { return sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Reports a record that is passed over; the read goes on with the next line.
void unable(char tag, const std::string &name) {
    zu_log("drelsin: unable to convert %c record of %s, skipping\n", tag, name.c_str());
}

// ---- Records ----

void rd_ident(ascv4_rstate &rs) {
    Fields f(rs.text() + 1);
    // The cast keeps the code within 0 to 255, so a negative code such as -1 turns into 255 and
    // takes the unknown-code branch rather than indexing before the table.
    const int code = static_cast<unsigned char>(f.i());
    f.skip_space();
    // All the text after the code is compared, and a difference brings a warning without ending
    // the read.
    const std::string version = f.p;
    if (version != "v4") zu_log("WARNING:  input file version (%s) is not %s\n", version.c_str(), "v4");
    std::string title;
    // The title has a line of its own after the identity line; at the end of input it stays empty.
    if (rs.next_line()) title = rs.text();
    while (!title.empty() && (title.back() == '\r' || title.back() == '\n')) title.pop_back();
    if (title.size() > 254) title.resize(254);

    // Indexed by the units code: 0 and 1 both mean millimetres, 4 means inches.
    static const char *const units[] = {"mm", "mm", "cm", "m", "in", "ft", "um", "km", "yard", "mile"};
    const char *unit = "mm";
    if (code > 9)
        fprintf(stderr, "drelsin: unknown v4 units code = %d, defaulting to millimeters\n", code);
    else
        unit = units[code];
    const double local2mm = zu_units_conversion(unit);
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // factors; the reciprocal below needs a positive number.
    if (!(local2mm > 0.0)) {
        fprintf(stderr, "drelsin: unable to convert v4 units string '%s', got local2mm=%g\n", unit, local2mm);
        stop("drelsin: unable to convert v4 units string '%s'\n", unit);
    }
    if (mk_id_editunits(rs.wdbp, title.c_str(), local2mm) < 0) stop("drelsin: unable to write database ID\n");
    // The stored units become the open database's too.
    rs.wdbp->wdb_dbip->dbi_local2base = local2mm;
    // The two factors must stay reciprocal: with inches, 25.4 one way and about 0.03937 the other.
    rs.wdbp->wdb_dbip->dbi_base2local = 1.0 / local2mm;
}

// Builds one primitive from a line of 24 numbers, with the type code choosing how they are
// grouped. The results of the mk_ calls are not checked, so a primitive that could not be made
// does not stop the read.
void rd_solid(ascv4_rstate &rs) {
    Fields f(rs.text() + 1);
    const int type = f.i();
    const std::string name = f.next();
    f.skip();  // comgeom type
    double v[25];
    v[0] = 0.0;
    // The numbers sit at v[1] to v[24], so the triples start at v[1], v[4], v[7] and so on.
    // Numbers missing at the end of the line read as 0.
    for (int k = 1; k <= 24; ++k) v[k] = f.f();
    const char *n = name.c_str();
    double *V = &v[1];
    switch (type) {
    case 16: {  // torus
        double H[3] = {v[4], v[5], v[6]};
        // The length of H carries the second radius, so it has to be taken before unitize()
        // discards it.
        const double hlen = mag(H);
        unitize(H);
        const double r1 = mag(&v[7]);
        // The second radius is held to at most the first: lengths 2 and 10 give radii 10 and 2,
        // while 12 and 10 give 10 and 10.
        mk_tor(rs.wdbp, n, V, H, r1, hlen < r1 ? hlen : r1);
        break;
    }
    case 18:
        mk_tgc(rs.wdbp, n, V, &v[4], &v[7], &v[10], &v[13], &v[16]);
        break;
    case 19:
        mk_ell(rs.wdbp, n, V, &v[4], &v[7], &v[10]);
        break;
    case 20: {
        double pts[24];
        for (int k = 0; k < 3; ++k) pts[k] = v[1 + k];
        // The first corner is absolute and the other seven are stored as offsets from it: with a
        // first corner of (1, 0, 0), a stored (2, 0, 0) becomes (3, 0, 0).
        for (int p = 1; p < 8; ++p)
            for (int k = 0; k < 3; ++k) pts[3 * p + k] = v[1 + k] + v[1 + 3 * p + k];
        mk_arb8(rs.wdbp, n, pts);
        break;
    }
    case 24:
        mk_half(rs.wdbp, n, V, v[4]);
        break;
    case 26:
        mk_rpc(rs.wdbp, n, V, &v[4], &v[7], v[10]);
        break;
    case 27:
        mk_rhc(rs.wdbp, n, V, &v[4], &v[7], v[10], v[11]);
        break;
    case 28:
        // This triple is passed on as a bare direction; its stored length is dropped.
        unitize(&v[7]);
        mk_epa(rs.wdbp, n, V, &v[4], &v[7], v[10], v[11]);
        break;
    case 29:
        unitize(&v[7]);
        mk_ehy(rs.wdbp, n, V, &v[4], &v[7], v[10], v[11], v[12]);
        break;
    case 30:
        mk_eto(rs.wdbp, n, V, &v[4], &v[7], v[10], v[11]);
        break;
    case 31:
        mk_grip(rs.wdbp, n, V, &v[4], v[7]);
        break;
    case 33:
        mk_hyp(rs.wdbp, n, V, &v[4], &v[7], v[10], v[11]);
        break;
    default:
        zu_log("drelsin: bad solid %s s_type= %d, skipping\n", n, type);
        break;
    }
}

void rd_ars_a(ascv4_rstate &rs) {
    // A new A line discards an earlier ARS that never received all its points.
    rs.free_ars();
    Fields f(rs.text() + 1);
    f.skip();  // solid type
    const std::string name = f.next();
    // Counts are narrowed to 16 bits, so 40000 becomes -25536 and is refused below as not
    // positive.
    const int ncurves = static_cast<int16_t>(f.i());
    const int pts = static_cast<int16_t>(f.i());
    if (ncurves <= 0 || pts <= 0) {
        // No curve array exists after this, so the B lines that belong to the record are ignored
        // by rd_ars_b.
        unable('A', name);
        return;
    }
    rs.ars_name = zu_strdup(name.c_str());
    rs.ars_ncurves = ncurves;
    rs.ars_ptspercurve = pts;
    rs.ars_curves = static_cast<fastf_t **>(
        zu_calloc(static_cast<size_t>(ncurves) + 1, sizeof(fastf_t *), "ars curves"));
}

void rd_ars_b(ascv4_rstate &rs) {
    // Without an accepted A line there is nothing to fill.
    if (!rs.ars_curves) return;
    Fields f(rs.text() + 1);
    f.skip(3);  // solid type, curve and granule numbers
    // Room for one point more than the lines supply, matching the spare slot in the curve array.
    const size_t room = 3 * (static_cast<size_t>(rs.ars_ptspercurve) + 1);
    // A line holds up to eight points and does not run on into the next curve: a curve of 10
    // points takes one line of 8 and one of 2.
    for (int i = 0; i < 8; ++i) {
        fastf_t *&curve = rs.ars_curves[rs.ars_curve];
        if (!curve) curve = static_cast<fastf_t *>(zu_calloc(room, sizeof(fastf_t), "ars curve"));
        fastf_t *pt = curve + 3 * rs.ars_pt;
        for (int k = 0; k < 3; ++k) pt[k] = f.f();
        // The very first point is absolute and all later ones, on whichever curve, are offsets
        // from it: after (10, 0, 0), a stored (1, 2, 0) becomes (11, 2, 0).
        if (rs.ars_curve > 0 || rs.ars_pt > 0)
            for (int k = 0; k < 3; ++k) pt[k] += rs.ars_curves[0][k];
        if (++rs.ars_pt >= rs.ars_ptspercurve) {
            rs.ars_pt = 0;
            ++rs.ars_curve;
            break;
        }
    }
    // Once the last curve is full the arrays are given away below, so the curve index cannot run
    // past them on a later B line.
    if (rs.ars_curve < rs.ars_ncurves) return;
    // mk_ars takes the curve arrays over.
    fastf_t **curves = rs.ars_curves;
    const std::string name = rs.ars_name;
    const int ncurves = rs.ars_ncurves, pts = rs.ars_ptspercurve;
    // Cleared first so that free_ars() releases the name and resets the counters but leaves the
    // curves alone. The name was copied above for the same reason.
    rs.ars_curves = nullptr;
    rs.free_ars();
    const int ret = mk_ars(rs.wdbp, name.c_str(), ncurves, pts, curves);
    if (ret < 0) stop("Failed trying to make ARS (%s)\n", name);
}

// Returns true when the line that ended the member list is waiting in the line buffer.
bool rd_comb(ascv4_rstate &rs) {
    const char *t = rs.text();
    // The kind flag sits right after the tag and one separator; the length test keeps a cut-off
    // line from being read past its end.
    const char flag = strlen(t) > 2 ? t[2] : '\0';
    Fields f(strlen(t) > 2 ? t + 3 : "");
    const std::string name = f.next();
    const int id = f.i(), air = f.i();
    f.skip(2);  // member count and 0
    const int material = f.i(), los = f.i(), override_ = f.i();
    const int r = f.i(), g = f.i(), b = f.i();
    const int has_shader = f.i(), has_params = f.i(), inherit = f.i();

    std::string shader, params;
    bool more = true;
    // Shader and parameters take a line each, and just when their flags are set. Reading a line
    // that was not announced would swallow the first member.
    if (has_shader) {
        more = rs.next_line();
        if (more) shader = std::string(rs.text()).substr(0, 31);
        while (!shader.empty() && (shader.back() == '\r' || shader.back() == '\n')) shader.pop_back();
    }
    if (has_params && more) {
        more = rs.next_line();
        if (more) params = std::string(rs.text()).substr(0, 59);
        while (!params.empty() && (params.back() == '\r' || params.back() == '\n')) params.pop_back();
    }
    zu_list head;
    ZU_LIST_INIT(&head);
    bool pending = false;
    // Members are taken until a line with another tag turns up; the member count in the header is
    // not relied on.
    while (more && (more = rs.next_line())) {
        const char *m = rs.text();
        if (m[0] != 'M') {
            // The line is already consumed from the stream, so it stays in the buffer and the
            // result tells asc_v4_read to handle it before reading on.
            pending = true;
            break;
        }
        Fields mf(strlen(m) > 2 ? m + 3 : "");
        const std::string member = mf.next();
        wmember *wm = mk_addmember(member.c_str(), &head, nullptr, strlen(m) > 2 ? m[2] : 'u');
        // The sixteen matrix numbers follow the member name in storage order; any that are missing
        // read as 0.
        for (int k = 0; k < 16; ++k) {
            const double x = mf.f();
            if (wm) wm->wm_mat[k] = x;
        }
    }
    int kind = 0;
    // Y and R both mean a region; a letter not listed here leaves the kind at 0.
    if (flag == 'Y' || flag == 'R')
        kind = 'R';
    else if (flag == 'P')
        kind = 'P';
    else if (flag == 'V')
        kind = 'V';
    const unsigned char rgb[3] = {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                  static_cast<unsigned char>(b)};
    const int ret = mk_comb(rs.wdbp, name.c_str(), &head, kind, has_shader ? shader.c_str() : nullptr,
                            has_params ? params.c_str() : nullptr, override_ ? rgb : nullptr,
                            static_cast<int16_t>(id), static_cast<int16_t>(air),
                            static_cast<int16_t>(material), static_cast<int16_t>(los),
                            static_cast<int8_t>(inherit), 0, 1);
    // Freed before the result is tested, since stop() would leave the function with the list still
    // allocated.
    mk_freemembers(&head);
    if (ret < 0) stop("drelsin: mk_lrcomb fail\n");
    return pending;
}

void rd_poly(ascv4_rstate &rs) {
    Fields f(rs.text() + 1);
    const std::string name = f.next();
    // The P line does not say how many Q lines follow, so they are counted in a first pass and
    // read in a second.
    const long start = ftell(rs.fp);
    size_t count = 0;
    while (rs.next_line() && rs.text()[0] == 'Q') ++count;
    // Besides returning to the first Q line, this gives back the line that ended the count, so no
    // pending line is left over. Seeking also clears an end-of-file state reached while counting.
    fseek(rs.fp, start, SEEK_SET);
    if (count == 0) {
        unable('P', name);
        return;
    }
    auto *pg = static_cast<rt_pg_internal *>(zu_calloc(1, sizeof(rt_pg_internal), "rt_pg_internal"));
    pg->magic = RT_PG_INTERNAL_MAGIC;
    pg->npoly = count;
    pg->polys = static_cast<rt_pg_face_internal *>(zu_calloc(count, sizeof(rt_pg_face_internal), "pg polys"));
    pg->max_npts = 0;
    // The record is wrapped before its faces are filled, so that one rt_db_free_internal call can
    // release everything on a failure.
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    ip.idb_major_type = 1;
    ip.idb_minor_type = ID_POLY;
    ip.idb_functab = &OBJ[ID_POLY];
    ip.idb_ptr = pg;
    for (size_t i = 0; i < count; ++i) {
        if (!rs.next_line() || rs.text()[0] != 'Q') {
            rt_db_free_internal(&ip);
            stop("mis-count of Q records?\n");
        }
        Fields q(rs.text() + 1);
        int npts = static_cast<int8_t>(q.i());
        // The count is held within 0 to 5 because the arrays below have 15 numbers, which is five
        // points of three coordinates.
        if (npts > 5) npts = 5;
        if (npts < 0) npts = 0;
        rt_pg_face_internal &face = pg->polys[i];
        face.npts = static_cast<size_t>(npts);
        face.verts = static_cast<fastf_t *>(zu_calloc(15, sizeof(fastf_t), "pg verts"));
        face.norms = static_cast<fastf_t *>(zu_calloc(15, sizeof(fastf_t), "pg norms"));
        // All fifteen vertex numbers are read even for a triangle, since the normals start at a
        // fixed place after them; npts says how many points count.
        for (int k = 0; k < 15; ++k) face.verts[k] = q.f();
        for (int k = 0; k < 15; ++k) face.norms[k] = q.f();
        if (face.npts > pg->max_npts)
            pg->max_npts = face.npts;
        else if (pg->max_npts > 3 * pg->npoly)
            pg->max_npts = 3 * pg->npoly;
    }
    zn_tol tol;
    tol.magic = ZN_TOL_MAGIC;
    tol.dist = 0.0;
    tol.dist_sq = 0.0;
    tol.perp = 1e-6;
    tol.para = 0.999999;
    // The polygons are not stored as such: the conversion works on the record in ip, and that
    // record is then written as a triangle mesh.
    if (rt_pg_to_bot(&ip, &tol, nullptr) < 0) {
        rt_db_free_internal(&ip);
        stop("Failed to convert [%s] polysolid object to triangle mesh\n", name);
    }
    if (wdb_put_internal(rs.wdbp, name.c_str(), &ip, mk_conv2mm) < 0)
        stop("Failed to create [%s] triangle mesh representation from polysolid object\n", name);
}

// Value of one hexadecimal digit in either case; any other character counts as 0.
int hexval(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// Rebuilds the binary form of the model from text and hands it to the library's own import. The
// buffer starts with a version word and 26 counts, followed by the bytes of the hex lines. A wrong
// version skips the record, while running out of lines ends the read.
void rd_nmg(ascv4_rstate &rs) {
    Fields f(rs.text() + 1);
    const int version = f.i();
    const std::string name = f.next();
    const long granules = f.l();
    if (version != 1 || granules < 0) {
        unable('N', name);
        return;
    }
    // The header size: 4 bytes for the version plus 26 counts of 4 bytes make 108.
    std::vector<unsigned char> buf(108);
    zu_plong(buf.data(), static_cast<uint32_t>(version));
    if (!rs.next_line()) stop("Unexpected EOF while reading NMG %s data, hex line %s\n", name, "0");
    Fields counts(rs.text());
    for (int k = 0; k < 26; ++k) zu_plong(buf.data() + 4 + 4 * k, static_cast<uint32_t>(counts.l()));
    // A granule is four lines of 32 bytes, so 2 granules are 8 lines or 256 bytes, and the buffer
    // ends at 364. It grows as lines arrive, so a huge count with little text behind it reserves
    // nothing.
    for (long line = 0; line < 4 * granules; ++line) {
        if (!rs.next_line())
            stop("Unexpected EOF while reading NMG %s data, hex line %s\n", name, std::to_string(line));
        const char *h = rs.text();
        const size_t len = strlen(h);
        for (size_t k = 0; k < 32; ++k) {
            // Two digits make a byte, "3f" giving 3 * 16 + 15 = 63. A short line is filled up with
            // zero bytes and digits after the 64th are ignored, so the bytes of later lines keep
            // their places.
            const int hi = 2 * k < len ? hexval(h[2 * k]) : 0;
            const int lo = 2 * k + 1 < len ? hexval(h[2 * k + 1]) : 0;
            buf.push_back(static_cast<unsigned char>(hi << 4 | lo));
        }
    }
    zu_external ext;
    ext.ext_magic = ZU_EXTERNAL_MAGIC;
    ext.ext_nbytes = buf.size();
    // Borrowed from the vector, which has to outlive the import and keeps ownership of the bytes.
    ext.ext_buf = buf.data();
    mat_t identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    if (OBJ[ID_NMG].ft_import5(&ip, &ext, identity, rs.wdbp->wdb_dbip) < 0) {
        // A failed import may leave no model behind, in which case there is nothing to free.
        if (ip.idb_ptr) rt_db_free_internal(&ip);
        stop("ft_import5 failed on NMG %s\n", name);
    }
    auto *m = static_cast<model *>(ip.idb_ptr);
    // The model comes from outside: a faulty one is refused here rather than ending the process.
    zu_vls msg;
    zu_vls_init(&msg);
    const int bad = nmg_vmodel_report(m, &msg);
    if (bad) {
        zu_log("drelsin: NMG %s is not valid (%s), skipping\n", name.c_str(), zu_vls_addr(&msg));
        zu_vls_free(&msg);
        rt_db_free_internal(&ip);
        return;
    }
    zu_vls_free(&msg);
    ip.idb_ptr = nullptr;
    mk_nmg(rs.wdbp, name.c_str(), m);
}

// Eight numbers after the name: two triples and two single values.
void rd_cline(ascv4_rstate &rs) {
    Fields f(rs.text() + 1);
    const std::string name = f.next();
    double v[8];
    for (double &x : v) x = f.f();
    mk_cline(rs.wdbp, name.c_str(), v, v + 3, v[6], v[7]);
}

// Reads the next line of a sketch; its end of input stops the read.
void sketch_line(ascv4_rstate &rs, const std::string &name) {
    if (!rs.next_line()) stop("Unexpected EOF while reading sketch (%s) data\n", name);
}

// The integers of a text.
std::vector<int> ints(const char *s) {
    std::vector<int> out;
    Fields f(s);
    while (!f.done()) out.push_back(atoi(f.next().c_str()));
    return out;
}

// Wraps loose segments in a temporary curve so that rt_curve_free, which the finished sketch uses
// too, can release them. The segments must have their magic set by then, as rd_sketch does right
// after allocating them.
void free_segments(std::vector<void *> &segs) {
    rt_curve crv;
    crv.count = segs.size();
    crv.reverse = static_cast<int *>(zu_calloc(segs.size() + 1, sizeof(int), "curve reverse"));
    crv.segment = static_cast<void **>(zu_calloc(segs.size() + 1, sizeof(void *), "curve segments"));
    for (size_t i = 0; i < segs.size(); ++i) crv.segment[i] = segs[i];
    rt_curve_free(&crv);
    segs.clear();
}

// Reads a header line, one line with all the vertices, then the segments: one line for an arc or a
// straight segment, three for a NURB. Everything is gathered before the sketch record is built, so
// a failure has just the segments to release.
void rd_sketch(ascv4_rstate &rs) {
    char namebuf[256] = "";
    float fv[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    unsigned long nvert = 0, nseg = 0;
    const char *t = rs.text();
    // The width of 255 leaves room for the terminating null in the 256-byte buffer. Fields that
    // are missing keep their zeros.
    sscanf(strlen(t) > 2 ? t + 2 : "", "%255s %f %f %f %f %f %f %f %f %f %lu %lu", namebuf, &fv[0], &fv[1],
           &fv[2], &fv[3], &fv[4], &fv[5], &fv[6], &fv[7], &fv[8], &nvert, &nseg);
    const std::string name = namebuf;
    sketch_line(rs, name);
    const std::vector<double> vals = numbers(rs.text());
    if (vals.empty()) stop("ERROR: no vertices for sketch (%s)\n", name);
    // Two numbers make a vertex, so 5 numbers are enough for 2 but not for 3. Dividing the size,
    // rather than doubling nvert, cannot overflow, and it bounds the vertex array allocated later.
    if (vals.size() / 2 < nvert) stop("ERROR: not enough vertices for sketch (%s)\n", name);

    std::vector<void *> segs;
    std::vector<int> reverse;
    // From here on the segments are owned by this function; the handler below frees them before
    // passing the Stop on.
    try {
        for (unsigned long s = 0; s < nseg; ++s) {
            sketch_line(rs, name);
            const std::string line = rs.text();
            const char kind = line.size() > 2 ? line[2] : '\0';
            const char *args = line.size() > 3 ? line.c_str() + 3 : "";
            int rev = 0;
            if (kind == 'A') {
                auto *a = static_cast<carc_seg *>(zu_calloc(1, sizeof(carc_seg), "carc_seg"));
                a->magic = CURVE_CARC_MAGIC;
                double radius = 0.0;
                sscanf(args, "%d %d %d %lf %d %d", &rev, &a->start, &a->end, &radius, &a->center_is_left,
                       &a->orientation);
                a->radius = radius;
                segs.push_back(a);
            } else if (kind == 'L') {
                auto *l = static_cast<line_seg *>(zu_calloc(1, sizeof(line_seg), "line_seg"));
                l->magic = CURVE_LSEG_MAGIC;
                sscanf(args, "%d %d %d", &rev, &l->start, &l->end);
                segs.push_back(l);
            } else if (kind == 'N') {
                auto *n = static_cast<nurb_seg *>(zu_calloc(1, sizeof(nurb_seg), "nurb_seg"));
                n->magic = CURVE_NURB_MAGIC;
                n->k.magic = NMG_KNOT_VECTOR_MAGIC;
                // Stored before its knots and control points are read, so that a failure in
                // between still frees it. Its reverse flag gets a placeholder at the same time to
                // keep the two vectors equally long.
                segs.push_back(n);
                reverse.push_back(0);
                int ksize = 0, csize = 0;
                sscanf(args, "%d %d %d %d %d", &rev, &n->order, &n->pt_type, &ksize, &csize);
                reverse.back() = rev;
                sketch_line(rs, name);
                const std::vector<double> knots = numbers(strlen(rs.text()) > 3 ? rs.text() + 3 : "");
                // The sizes come from the text, so they are checked against the numbers present
                // before the copy loop depends on them.
                if (ksize < 0 || knots.size() < static_cast<size_t>(ksize))
                    stop("ERROR: not enough knots for nurb segment in sketch (%s)\n", name);
                n->k.k_size = ksize;
                n->k.knots = static_cast<fastf_t *>(zu_calloc(static_cast<size_t>(ksize) + 1, sizeof(fastf_t), "knots"));
                for (int k = 0; k < ksize; ++k) n->k.knots[k] = knots[k];
                sketch_line(rs, name);
                const std::vector<int> ctl = ints(strlen(rs.text()) > 3 ? rs.text() + 3 : "");
                if (csize < 0 || ctl.size() < static_cast<size_t>(csize))
                    stop("ERROR: not enough control points for nurb segment in sketch (%s)\n", name);
                n->c_size = csize;
                n->ctl_points = static_cast<int *>(zu_calloc(static_cast<size_t>(csize) + 1, sizeof(int), "ctl points"));
                for (int k = 0; k < csize; ++k) n->ctl_points[k] = ctl[k];
                // The text holds no weights: a rational curve gets weights of 1.
                if (RT_NURB_IS_RATIONAL(n->pt_type)) {
                    n->weights = static_cast<fastf_t *>(zu_calloc(static_cast<size_t>(csize) + 1, sizeof(fastf_t), "weights"));
                    for (int k = 0; k < csize; ++k) n->weights[k] = 1.0;
                }
                // The reverse flag is already stored; going on to the push below would add a
                // second one and shift the flags of all later segments.
                continue;
            } else {
                zu_log("Unrecognized segment type (%c) in sketch (%s)\n", kind, name.c_str());
                throw Stop{};
            }
            reverse.push_back(rev);
        }
    } catch (const Stop &) {
        free_segments(segs);
        throw;
    }
    rt_sketch_internal skt;
    memset(&skt, 0, sizeof(skt));
    skt.magic = RT_SKETCH_INTERNAL_MAGIC;
    for (int k = 0; k < 3; ++k) {
        skt.V[k] = fv[k];
        skt.u_vec[k] = fv[3 + k];
        skt.v_vec[k] = fv[6 + k];
    }
    skt.vert_count = nvert;
    skt.verts = static_cast<point2d_t *>(zu_calloc(nvert + 1, sizeof(point2d_t), "sketch verts"));
    for (size_t i = 0; i < nvert; ++i) {
        // Vertex i takes the numbers 2i and 2i + 1, so vertex 1 is made of the third and fourth.
        skt.verts[i][0] = vals[2 * i];
        skt.verts[i][1] = vals[2 * i + 1];
    }
    skt.curve.count = segs.size();
    skt.curve.reverse = static_cast<int *>(zu_calloc(segs.size() + 1, sizeof(int), "curve reverse"));
    skt.curve.segment = static_cast<void **>(zu_calloc(segs.size() + 1, sizeof(void *), "curve segments"));
    for (size_t i = 0; i < segs.size(); ++i) {
        skt.curve.segment[i] = segs[i];
        skt.curve.reverse[i] = reverse[i];
    }
    mk_sketch(rs.wdbp, name.c_str(), &skt);
    // The sketch still belongs to this function after mk_sketch, unlike the curves given to
    // mk_ars, so its parts are released here.
    rt_curve_free(&skt.curve);
    zu_free(skt.verts, "sketch verts");
}

void rd_extr(ascv4_rstate &rs) {
    char name[256] = "", sketch[256] = "";
    int keypoint = 0;
    float v[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const char *t = rs.text();
    const int got = sscanf(strlen(t) > 2 ? t + 2 : "", "%255s %255s %d %f %f %f  %f %f %f %f %f %f %f %f %f", name,
                           sketch, &keypoint, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                           &v[9], &v[10], &v[11]);
    // Both names are required; numbers missing after them stay 0.
    if (got < 2) {
        unable('e', name);
        return;
    }
    // The line is scanned into floats, and the call takes arrays of doubles, passed as four
    // triples.
    double d[12];
    for (int k = 0; k < 12; ++k) d[k] = v[k];
    mk_extrusion(rs.wdbp, name, sketch, d, d + 3, d + 6, d + 9, keypoint);
}

// Adds one region-id range to the open database's colour table. Nothing is written here;
// asc_v4_read stores the table once, at the end.
void rd_color(ascv4_rstate &rs) {
    Fields f(rs.text() + 1);
    f.skip();  // flags
    const int low = static_cast<int16_t>(f.i()), high = static_cast<int16_t>(f.i());
    const int r = static_cast<unsigned char>(f.i()), g = static_cast<unsigned char>(f.i()),
              b = static_cast<unsigned char>(f.i());
    db_mater_add(rs.wdbp->wdb_dbip, low, high, r, g, b, -1);
}

void rd_arbn(ascv4_rstate &rs) {
    Fields f(rs.text() + 1);
    const std::string name = f.next();
    const int count = f.i();
    if (count <= 0) {
        zu_log("drelsin: warning: %d equations counted for arbn %s\n", count, name.c_str());
        unable('n', name);
        return;
    }
    std::vector<double> eqn;
    // Stops at the announced count or at the end of input, whichever comes first, and the planes
    // that were read are still used.
    for (int i = 0; i < count && rs.next_line(); ++i) {
        char tag[256];
        double e[4] = {0, 0, 0, 0};
        // The first word of the line is scanned just to get past it to the four plane numbers.
        sscanf(rs.text(), "%255s %le %le %le %le", tag, &e[0], &e[1], &e[2], &e[3]);
        eqn.insert(eqn.end(), e, e + 4);
    }
    if (eqn.empty()) {
        unable('n', name);
        return;
    }
    // The number of planes follows from what was read, not from the header: three lines give 12
    // numbers and so 3 planes. The cast relies on four doubles in a row forming one plane.
    mk_arbn(rs.wdbp, name.c_str(), eqn.size() / 4, reinterpret_cast<const plane_t *>(eqn.data()));
}

// The scan starts at the tag itself, and numbers missing at the end of the line stay 0.
void rd_particle(ascv4_rstate &rs) {
    char tag = 0, name[256] = "";
    double v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    sscanf(rs.text(), "%c %255s %le %le %le %le %le %le %le %le", &tag, name, &v[0], &v[1], &v[2], &v[3],
           &v[4], &v[5], &v[6], &v[7]);
    mk_particle(rs.wdbp, name, v, v + 3, v[6], v[7]);
}

// Handles solids whose parameters are stored as keyword text. The keyword picks the record type,
// and the library's parse table for that type fills the record. Failures here are logged and the
// read goes on.
void rd_strsol(ascv4_rstate &rs) {
    Fields f(rs.text() + 1);
    const std::string keyword = f.next();
    const std::string name = f.next();
    f.skip_space();
    // The rest of the line is kept whole, spaces included, because zu_struct_parse does its own
    // splitting.
    const std::string args = f.p;
    int id = 0;
    void *rec = nullptr;
    uint32_t magic = 0;
    const mat_t identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (keyword == "dsp") {
        auto *dsp = static_cast<rt_dsp_internal *>(zu_calloc(1, sizeof(rt_dsp_internal), "rt_dsp_internal"));
        // The name is a growing string and has to be initialised before the parser may write to
        // it.
        zu_vls_init(&dsp->dsp_name);
        rec = dsp;
        id = ID_DSP;
        magic = RT_DSP_INTERNAL_MAGIC;
    } else if (keyword == "ebm") {
        auto *ebm = static_cast<rt_ebm_internal *>(zu_calloc(1, sizeof(rt_ebm_internal), "rt_ebm_internal"));
        // Starts from the identity, so that arguments without a matrix do not leave the zeros from
        // zu_calloc in place.
        memcpy(ebm->mat, identity, sizeof(mat_t));
        rec = ebm;
        id = ID_EBM;
        magic = RT_EBM_INTERNAL_MAGIC;
    } else if (keyword == "vol") {
        auto *vol = static_cast<rt_vol_internal *>(zu_calloc(1, sizeof(rt_vol_internal), "rt_vol_internal"));
        memcpy(vol->mat, identity, sizeof(mat_t));
        rec = vol;
        id = ID_VOL;
        magic = RT_VOL_INTERNAL_MAGIC;
    } else {
        zu_log("strsolbld(%s): unable to convert '%s' type solid, skipping\n", name.c_str(), keyword.c_str());
        return;
    }
    zu_vls text;
    zu_vls_init(&text);
    zu_vls_strcpy(&text, args.c_str());
    const int parsed = zu_struct_parse(&text, OBJ[id].ft_parsetab, static_cast<char *>(rec), nullptr);
    zu_vls_free(&text);
    if (parsed < 0) {
        zu_log("strsolbld(%s): Unable to parse %s solid's args of '%s'\n", name.c_str(), keyword.c_str(),
               args.c_str());
        // The string inside the record has memory of its own, so it goes before the record does.
        if (id == ID_DSP) zu_vls_free(&static_cast<rt_dsp_internal *>(rec)->dsp_name);
        zu_free(rec, "string solid");
        return;
    }
    *static_cast<uint32_t *>(rec) = magic;
    if (wdb_export(rs.wdbp, name.c_str(), rec, id, mk_conv2mm) < 0)
        zu_log("strsolbld(%s): Unable to export %s solid, args='%s'\n", name.c_str(), keyword.c_str(),
               args.c_str());
}

// Skips the tab-indented lines of a BoT from the current one on; true when the first line that
// is not (the next record's) waits in the buffer.
bool skip_bot(ascv4_rstate &rs) {
    zu_log("Skipping this solid!\n");
    // The line that caused the skip is tested first: it is already in the buffer and may itself
    // belong to the next record.
    do {
        if (rs.text()[0] != '\t') return true;
    } while (rs.next_line());
    return false;
}

// Returns true when a line that belongs to the next record waits in the line buffer.
bool rd_bot(ascv4_rstate &rs) {
    char tag = 0, namebuf[256] = "";
    int mode = 0, orientation = 0, unused = 0;
    unsigned long nvert = 0, nface = 0;
    sscanf(rs.text(), "%c %255s %d %d %d %lu %lu", &tag, namebuf, &mode, &orientation, &unused, &nvert, &nface);
    const std::string name = namebuf;
    std::vector<double> verts;
    for (unsigned long i = 0; i < nvert; ++i) {
        // Input that ends inside the solid drops it: nothing has been written yet, and no line is
        // left to hand on.
        if (!rs.next_line()) return false;
        unsigned long idx = 0;
        double p[3] = {0, 0, 0};
        sscanf(rs.text(), "%lu: %le %le %le", &idx, &p[0], &p[1], &p[2]);
        // The numbers must run 0, 1, 2 without gaps. Finding 3 where 2 is expected means a line is
        // lost, and the faces would then refer to the wrong vertices.
        if (idx != i) {
            zu_log("Vertices out of order in solid %s (expecting %lu, found %lu)\n", name.c_str(), i, idx);
            return skip_bot(rs);
        }
        verts.insert(verts.end(), p, p + 3);
    }
    // In this mode the face lines carry a thickness as a fifth value, and a line of hex digits
    // with one bit per face follows them.
    const bool plate = mode == 3;
    std::vector<int> faces;
    std::vector<double> thick;
    for (unsigned long i = 0; i < nface; ++i) {
        if (!rs.next_line()) return false;
        unsigned long idx = 0;
        int v[3] = {0, 0, 0};
        double th = 0.0;
        if (plate)
            sscanf(rs.text(), "%lu: %d %d %d %le", &idx, &v[0], &v[1], &v[2], &th);
        else
            sscanf(rs.text(), "%lu: %d %d %d", &idx, &v[0], &v[1], &v[2]);
        if (idx != i) {
            zu_log("Faces out of order in solid %s (expecting %lu, found %lu)\n", name.c_str(), i, idx);
            return skip_bot(rs);
        }
        faces.insert(faces.end(), v, v + 3);
        // Stored in the other modes too, as 0, which keeps one entry per face.
        thick.push_back(th);
    }
    zu_bitv *modes = nullptr;
    if (plate) {
        if (!rs.next_line()) return false;
        // The bit vector is as long as the faces are many, whatever the text's length.
        modes = zu_bitv_new(nface ? nface : 1);
        // The first character of the line is its indent and is not part of the hex text.
        if (zu_bitv *parsed = zu_hex_to_bitv(rs.text()[0] ? rs.text() + 1 : "")) {
            const size_t n = zu_bitv_length(parsed);
            // Bounded by both lengths: surplus bits in the text are ignored, and faces the text
            // does not reach keep a clear bit.
            for (size_t b = 0; b < n && b < nface; ++b)
                if (zu_bitv_test(parsed, b)) zu_bitv_set(modes, b);
            zu_bitv_free(parsed);
        }
    }
    mk_bot(rs.wdbp, name.c_str(), static_cast<unsigned char>(mode), static_cast<unsigned char>(orientation), 0,
           nvert, nface, verts.data(), faces.data(), plate ? thick.data() : nullptr, modes);
    if (modes) zu_bitv_free(modes);
    return false;
}

void rd_pipe(ascv4_rstate &rs) {
    const char *t = rs.text();
    // The whole rest of the line is the name, so it may contain spaces, unlike the names read
    // through Fields.
    const std::string name = strlen(t) > 2 ? t + 2 : "";
    zu_list head;
    mk_pipe_init(&head);
    bool ended = false;
    while (rs.next_line()) {
        if (strncmp(rs.text(), "END_PIPE", 8) == 0) {
            ended = true;
            break;
        }
        double v[6] = {0, 0, 0, 0, 0, 0};
        sscanf(rs.text(), "%le %le %le %le %le %le", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        // The first three numbers are the point; the other three are handed on one by one.
        mk_add_pipe_pnt(&head, v, v[3], v[4], v[5]);
    }
    // The pipe is written just when its end marker was seen; the point list is freed in either
    // case.
    if (ended) mk_pipe(rs.wdbp, name.c_str(), &head);
    else unable('w', name);
    mk_pipe_free(&head);
}

}  // namespace

// Reads line by line and lets the first character choose the record reader, which takes any
// further lines it needs from the same stream. A Stop thrown at any depth ends the loop and gives
// -1.
int asc_v4_read(db_i *dbip, FILE *fp) {
    // Declared outside the try block, so its stream and database are still at hand for the colour
    // table after a Stop.
    ascv4_rstate rs;
    rs.fp = fp;
    rs.wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM);
    zu_log("Reading v4...\n");
    int ret = 0;
    try {
        bool pending = false;
        // The pending test comes first so that a line left in the buffer by rd_comb or rd_bot is
        // handled before next_line() overwrites it.
        while (pending || rs.next_line()) {
            pending = false;
            const char *t = rs.text();
            switch (t[0]) {
            case 'I': rd_ident(rs); break;
            case 'S': rd_solid(rs); break;
            case 'A': rd_ars_a(rs); break;
            case 'B': rd_ars_b(rs); break;
            case 'C': pending = rd_comb(rs); break;
            case 'M': zu_log("Warning: unattached Member record, ignored\n"); break;
            case 'P': rd_poly(rs); break;
            case 'Q': zu_log("Unattached POLY-solid P_DATA (Q) record, skipping\n"); break;
            case 'D':
                zu_log("WARNING: Conversion of old B-spline surface geometry is not supported; "
                       "contact the developers if you need it\n");
                break;
            case 'b':
                zu_log("WARNING: Conversion of old B-spline solid geometry is not supported; "
                       "contact the developers if you need it\n");
                break;
            case 'N': rd_nmg(rs); break;
            case 'c': rd_cline(rs); break;
            case 'd': rd_sketch(rs); break;
            case 'e': rd_extr(rs); break;
            case 'm': rd_color(rs); break;
            case 'n': rd_arbn(rs); break;
            case 'p': rd_particle(rs); break;
            case 's': rd_strsol(rs); break;
            case 't': pending = rd_bot(rs); break;
            case 'w': rd_pipe(rs); break;
            case '#': break;
            // An empty line lands here as well, with a null character as its tag.
            default:
                zu_log("drelsin: bad record type '%c' (0%o), skipping\n", t[0], static_cast<unsigned char>(t[0]));
                zu_log("%s\n", t);
                break;
            }
        }
    } catch (const Stop &) {
        ret = -1;
    }
    // Also runs after a Stop, so that the colours read up to then are stored along with the
    // objects.
    mk_write_color_table(rs.wdbp);
    return ret;
}

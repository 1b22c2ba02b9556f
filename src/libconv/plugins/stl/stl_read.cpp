// STL reader: ASCII and binary STL files become BoT meshes, each wrapped in a region, gathered
// under the combination "all". Coincident vertices are merged within the distance tolerance, as
// a vertex tree merges them.
//
// The reader runs inside long-lived hosts (the command library, the Tcl shell): input that it
// cannot read is logged and the run ends with 0; what was already written stays.

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <array>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/prim/bot.h>
#include <tracer/wdb.h>
#include <zg/vert_tree.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/name.h>
#include <zu/opt.h>
#include <zu/vls.h>

#include "stl.h"
#include "vertex_weld.h"

namespace {

using stl::VertexWeld;

// Turns an STL file into BoT meshes with a region over each. read_stl settles the form of the
// input, by option or from its bytes, and hands the open file to read_binary or read_ascii. Both
// feed triangles to a Reader, whose add_face welds the corners and whose write_mesh writes the
// mesh and empties the buffers. The buffers belong to one mesh at a time, so a part has to end in
// write_mesh or skip_mesh before the next one begins. The regions are listed in all_members until
// read_stl gathers them.
constexpr uint32_t kModelStl = 10;  // ZU_MIME_MODEL_STL

// The option table made by create_opts points into this struct, so it has to outlive the parsing
// of the options. binary and const_id are flags, 0 unless given.
struct stl_read_options {
    int32_t binary;
    int32_t starting_id;
    int32_t const_id;
    int32_t mat_code;
};

// Both blocks come zeroed, so the flags start at 0 and the fifth descriptor, which is never
// filled, ends the table of four. Another option needs a larger table, or that end is lost.
void create_opts(zu_opt_desc **desc, void **data) {
    auto *o = static_cast<stl_read_options *>(zu_calloc(1, sizeof(stl_read_options), "options_data"));
    o->starting_id = 1000;
    o->mat_code = 1;
    auto *d = static_cast<zu_opt_desc *>(zu_calloc(5, sizeof(zu_opt_desc), "options_desc"));
    d[0] = {"", "binary", "", nullptr, &o->binary, "specify that the input is in binary STL format"};
    d[1] = {"", "starting-ident", "number", zu_opt_int, &o->starting_id,
            "specify the starting ident for the regions created"};
    d[2] = {"", "constant-ident", "", nullptr, &o->const_id,
            "specify that the starting ident should remain constant"};
    d[3] = {"", "material", "code", zu_opt_int, &o->mat_code,
            "specify the material code that will be assigned to created regions"};
    *desc = d;
    *data = o;
}

// Frees the option values only, not the descriptor table.
void free_opts(void *data) {
    zu_free(data, "options_data");
}

// Both spellings must have the same length, as only the lower-case one is measured. Mixed case
// such as Facet does not match.
bool starts_with(const char *s, const char *lower, const char *upper) {
    const size_t n = strlen(lower);
    return strncmp(s, lower, n) == 0 || strncmp(s, upper, n) == 0;
}

// isspace is defined only for unsigned char values and EOF, hence the cast: a byte like 0xE9 is
// negative where char is signed.
const char *skip_space(const char *s) {
    while (*s && isspace(static_cast<unsigned char>(*s))) ++s;
    return s;
}

std::string trimmed(const char *s) {
    std::string t = skip_space(s);
    while (!t.empty() && isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
    return t;
}

// The bytes 2C 01 00 00 give 44 + 256 = 300. The top byte is widened first, because 128 or more
// shifted left by 24 does not fit an int.
uint32_t le_u32(const unsigned char *p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

// Answers 1 for a file that begins with "solid" and has a line starting with "endsolid", or for
// one whose size fits the facet count stored at byte 80. A file that fails the first test still
// gets the second.
int data_supported(const char *path) {
    if (!path) return 0;
    FILE *fp = fopen(path, "rb");
    if (!fp) return 0;
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || st.st_size <= 14) {
        fclose(fp);
        return 0;
    }
    char head[5];
    if (fread(head, 1, 5, fp) == 5 && memcmp(head, "solid", 5) == 0) {
        rewind(fp);
        char line[512];
        while (fgets(line, sizeof(line), fp)) {
            if (strncmp(skip_space(line), "endsolid", 8) == 0) {
                fclose(fp);
                return 1;
            }
        }
        // A file that only begins like ASCII STL may still be binary (its header is free text).
    }
    int answer = 0;
    unsigned char count[4];
    if (st.st_size >= 84 && fseek(fp, 80, SEEK_SET) == 0 && fread(count, 1, 4, fp) == 4) {
        // The count is held in 64 bits so that the product cannot wrap: 100,000,000 facets need
        // 5,000,000,084 bytes, more than 32 bits hold. Two facets need 184.
        const uint64_t n = le_u32(count);
        answer = static_cast<uint64_t>(st.st_size) == 84 + 50 * n ? 1 : 0;
    }
    fclose(fp);
    return answer;
}

// One run's state: the vertices of the current mesh, its faces, and the regions made so far.
struct Reader {
    const gcv_opts *opts;
    const stl_read_options *ropts;
    rt_wdb *wdbp;
    VertexWeld weld;
    // Three indices per face, valid only for the vertices now in weld.
    std::vector<int> faces;
    int degenerate = 0;
    // The id that the next region gets.
    int region_id;
    // The regions written so far. read_stl sets the list up and frees it.
    zu_list all_members;

    // Scaling comes before welding, so the tolerance applies to scaled lengths. A triangle with
    // two corners welded into one, such as indices 4, 7 and 7, has no area; it is counted and
    // dropped. The normal is printed in debug mode and not stored with the face.
    void add_face(const double v[3][3], const double normal[3]) {
        int idx[3];
        for (int k = 0; k < 3; ++k)
            idx[k] = static_cast<int>(
                weld.add(v[k][0] * opts->scale_factor, v[k][1] * opts->scale_factor, v[k][2] * opts->scale_factor));
        if (idx[0] == idx[1] || idx[1] == idx[2] || idx[0] == idx[2]) {
            ++degenerate;
            return;
        }
        if (opts->debug_mode) {
            zu_log("Making Face:\n");
            for (int k = 0; k < 3; ++k)
                zu_log("\tvertex #%d: (%g %g %g)\n", idx[k], weld.vertices()[3 * idx[k]],
                       weld.vertices()[3 * idx[k] + 1], weld.vertices()[3 * idx[k] + 2]);
            fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", " normal", normal[0], normal[1], normal[2]);
        }
        faces.insert(faces.end(), idx, idx + 3);
    }

    // Writes the collected mesh as a BoT in a region, then starts the next mesh afresh.
    void write_mesh(const std::string &solid, const std::string &region, const unsigned char *rgb) {
        if (degenerate) zu_log("\t%d faces were degenerate\n", degenerate);
        // The arrays are passed as pointers into weld and faces, so both may be cleared only after
        // this call. Each face takes three indices, hence the division.
        mk_bot(wdbp, solid.c_str(), RT_BOT_SOLID, RT_BOT_UNORIENTED, 0, weld.count(), faces.size() / 3,
               weld.vertices(), faces.data(), nullptr, nullptr);
        weld.clear();
        faces.clear();
        degenerate = 0;
        // The attribute needs the mesh in the database, so it follows mk_bot.
        if (db5_update_attribute(solid.c_str(), "importer", "gcv-stl", wdbp->wdb_dbip) != 0)
            zu_bomb("db5_update_attribute() failed");
        if (opts->verbosity_level) zu_log("\tMaking region (%s)\n", region.c_str());
        zu_list members;
        ZU_LIST_INIT(&members);
        mk_addmember(solid.c_str(), &members, nullptr, WMOP_UNION);
        mk_comb(wdbp, region.c_str(), &members, 1, nullptr, nullptr, rgb, region_id, 0,
                ropts->mat_code, 100, 0, 0, 0);
        mk_addmember(region.c_str(), &all_members, nullptr, WMOP_UNION);
        // Starting from 1000, three parts get 1000, 1001 and 1002, or 1000 each with a constant
        // id.
        if (!ropts->const_id) ++region_id;
    }

    // Empties the buffers without writing, so that nothing of this part ends up in the next. No
    // region id is used up.
    void skip_mesh() {
        weld.clear();
        faces.clear();
        degenerate = 0;
    }
};

// The bits are copied with memcpy because reading them through a float pointer would break the
// aliasing rules. The bytes 00 00 80 3F give 1.0.
float le_float(const unsigned char *p) {
    const uint32_t bits = le_u32(p);
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

// Expects fp at the start of the file and reads a single mesh under fixed names. The facet count
// from the header is only logged; the loop ends when no whole record can be read. A file without
// usable facets still gives true, just no region.
bool read_binary(Reader &r, FILE *fp, long long size) {
    char header[80];
    if (fread(header, 1, sizeof(header), fp) != sizeof(header)) {
        zu_log(feof(fp) ? "Unexpected EOF in input file!\n" : "Error reading input file\n");
        return false;
    }
    // Ends the text for the log, at the cost of the header's last byte.
    header[79] = '\0';
    zu_log("header data:\n%s\n\n", header);
    const std::string solid = "s.stl", region = "r.stl";
    zu_log("\tUsing solid name: %s\n", solid.c_str());
    unsigned char count[4] = {0, 0, 0, 0};
    if (fread(count, 1, 4, fp) != 4) perror("fread");
    zu_log("\t%ld facets\n", static_cast<long>(le_u32(count)));
    // Room for the facets the file can hold; a closed mesh has about half as many vertices.
    const size_t facets = size > 84 ? static_cast<size_t>(size - 84) / 50 : 0;
    // A file of 10,084 bytes can hold 200 facets, which reserves 600 indices and 100 vertices. A
    // size of 0 reserves nothing, and the vectors grow as needed.
    r.faces.reserve(3 * facets);
    r.weld.reserve(facets / 2);
    unsigned char rec[48];
    // A facet takes 50 bytes: the normal at 0, the corners at 12, 24 and 36, and two attribute
    // bytes. Those two are read only to reach the next record.
    while (fread(rec, 1, sizeof(rec), fp) == sizeof(rec)) {
        double normal[3], v[3][3];
        for (int k = 0; k < 3; ++k) normal[k] = le_float(rec + 4 * k);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) v[i][k] = le_float(rec + 12 + 12 * i + 4 * k);
        unsigned char attr[2];
        if (fread(attr, 1, 2, fp) != 2) perror("fread");
        r.add_face(v, normal);
    }
    // This covers a file without facets as well as one whose facets were all degenerate.
    if (r.faces.empty()) {
        zu_log("\tpart has no solid parts, ignoring\n");
        r.skip_mesh();
    } else {
        r.write_mesh(solid, region, nullptr);
    }
    return true;
}

struct NameCheck {
    db_i *dbip;
};

// zu_vls_incr calls this for a candidate name; 1 accepts it.
int name_is_free(zu_vls *name, void *data) {
    return db_lookup(static_cast<NameCheck *>(data)->dbip, zu_vls_cstr(name), 0) ? 0 : 1;
}

// Part names lose what stands between '<' and '>', keep letters, digits and "+-=._", and are
// made unique in the database.
std::string clean_name(const std::string &in, db_i *dbip) {
    std::string out;
    // gear<v2>.x becomes gear.x. A '<' that is never closed drops the rest of the name, and a '>'
    // is never kept.
    bool inside = false;
    for (char c : in) {
        if (c == '<') inside = true;
        else if (c == '>') inside = false;
        else if (!inside) out.push_back(c);
    }
    zu_vls v;
    zu_vls_init(&v);
    zu_vls_strcpy(&v, out.c_str());
    zu_vls_simplify(&v, "+-=._", "._ ", "._ ");
    NameCheck check{dbip};
    // A free name stays as it was cleaned. Nothing is reserved, so the name counts as taken only
    // once an object has been written under it.
    if (db_lookup(dbip, zu_vls_cstr(&v), 0)) zu_vls_incr(&v, nullptr, nullptr, name_is_free, &check);
    out = zu_vls_cstr(&v);
    zu_vls_free(&v);
    return out;
}

// Only the last dot counts: parts/gear.v2.stl gives gear.v2.
std::string base_without_extension(const std::string &path) {
    std::string base = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos) base.erase(dot);
    return base;
}

// A colour component, 0 to 1, as a byte; values outside that range are held at its ends.
unsigned char colour_byte(float c) {
    // Put as a negation so that a NaN, for which each comparison is false, also gives 0. Within
    // the range the fraction is cut: 0.5 gives 127.
    if (!(c > 0)) return 0;
    if (c >= 1) return 255;
    return static_cast<unsigned char>(static_cast<int>(c * 255));
}

// The outer loop looks for a line with solid and logs the others; the inner one takes the part up
// to endsolid. The end of the file also ends a part, which is then written like the rest. Only a
// loop cut off by the end of the file gives false: earlier parts are in the database by then, the
// current one is not.
bool read_ascii(Reader &r, FILE *fp, const char *path) {
    db_i *dbip = r.wdbp->wdb_dbip;
    char line[512];
    while (fgets(line, sizeof(line), fp)) {
        const char *s = skip_space(line);
        if (!starts_with(s, "solid", "SOLID")) {
            zu_log("Unrecognized line:\n%s\n", line);
            continue;
        }
        std::string name = trimmed(s + 5);
        if (name.empty()) name = base_without_extension(path);
        // The name is cleaned once more with .r attached, because the full name is the one that
        // must be free. The shape's name is built from the region's so that the two stay alike: a
        // first part called cube gives cube.r and cube.s.
        const std::string region = clean_name(clean_name(name, dbip) + ".r", dbip);
        zu_log("Converting Part: %s\n", region.c_str());
        const std::string solid = clean_name(clean_name(base_without_extension(region), dbip) + ".s", dbip);
        if (r.opts->verbosity_level) zu_log("\tUsing solid name: %s\n", solid.c_str());
        // Grey, unless a colour line with three readable numbers replaces it.
        unsigned char rgb[3] = {128, 128, 128};
        double normal[3] = {0, 0, 0};

        while (fgets(line, sizeof(line), fp)) {
            s = skip_space(line);
            if (starts_with(s, "endsolid", "ENDSOLID")) break;
            if (starts_with(s, "color", "COLOR")) {
                float c[3];
                if (sscanf(s + 5, "%f %f %f", &c[0], &c[1], &c[2]) == 3)
                    for (int k = 0; k < 3; ++k) rgb[k] = colour_byte(c[k]);
            } else if (starts_with(s, "facet normal", "FACET NORMAL")) {
                sscanf(s + 12, "%lf %lf %lf", &normal[0], &normal[1], &normal[2]);
            } else if (starts_with(s, "normal", "NORMAL")) {
                sscanf(s + 6, "%lf %lf %lf", &normal[0], &normal[1], &normal[2]);
            } else if (starts_with(s, "outer loop", "OUTER LOOP")) {
                // Corners are gathered up to endloop. A line that is no readable vertex is logged
                // and adds no corner, so a loop can end with fewer than three.
                std::vector<std::array<double, 3>> verts;
                bool ended = false;
                while (fgets(line, sizeof(line), fp)) {
                    s = skip_space(line);
                    if (starts_with(s, "endloop", "ENDLOOP")) {
                        ended = true;
                        break;
                    }
                    std::array<double, 3> v{};
                    if (starts_with(s, "vertex", "VERTEX") &&
                        sscanf(s + 6, "%lf %lf %lf", &v[0], &v[1], &v[2]) == 3)
                        verts.push_back(v);
                    else
                        zu_log("Unrecognized line: %s\n", line);
                }
                if (!ended) {
                    zu_log("Unexpected EOF while reading a loop in a part!\n");
                    return false;
                }
                if (verts.size() > 3) {
                    zu_log("Non-triangular loop:\n");
                    for (const auto &v : verts) zu_log("\t(%g %g %g)\n", v[0], v[1], v[2]);
                }
                // A loop of four corners gives one triangle from its first three; a loop of two
                // gives none.
                if (verts.size() >= 3) {
                    const double tri[3][3] = {{verts[0][0], verts[0][1], verts[0][2]},
                                              {verts[1][0], verts[1][1], verts[1][2]},
                                              {verts[2][0], verts[2][1], verts[2][2]}};
                    r.add_face(tri, normal);
                }
            }
        }
        if (r.faces.empty()) {
            zu_log("\t%s has no solid parts, ignoring\n", region.c_str());
            r.skip_mesh();
        } else {
            r.write_mesh(solid, region, rgb);
        }
    }
    return true;
}

// What the bytes of an input say it is.
enum class StlForm { kAscii, kBinary, kUnknown };

// Binary STL has exactly 84 + 50 bytes per facet its header counts; ASCII STL is text that begins
// with "solid". The size is asked first: a binary header may itself begin with "solid".
StlForm stl_form(FILE *fp, long long size) {
    // At most the first 4096 bytes are examined, so the test for a zero byte covers just these.
    // The file is rewound because the reader has to start at its beginning.
    unsigned char head[4096];
    const size_t n = fread(head, 1, sizeof(head), fp);
    rewind(fp);
    // A size of 0, which read_stl passes when fstat fails, merely rules out the binary form.
    if (size >= 84 && n >= 84) {
        const uint64_t count = le_u32(head + 80);
        if (static_cast<uint64_t>(size) == 84 + 50 * count) return StlForm::kBinary;
    }
    size_t at = 0;
    if (n >= 3 && head[0] == 0xef && head[1] == 0xbb && head[2] == 0xbf) at = 3;  // a UTF-8 mark
    while (at < n && isspace(head[at])) ++at;
    // The length test keeps the comparison within the bytes that were read.
    if (at + 5 > n || strncasecmp(reinterpret_cast<const char *>(head + at), "solid", 5) != 0)
        return StlForm::kUnknown;
    // Text holds no zero byte; a binary file cut short (or with a wrong count) does.
    return memchr(head, 0, n) ? StlForm::kUnknown : StlForm::kAscii;
}

// With the binary flag, a file whose size is not the one its facet count gives is refused: an
// ASCII file read as binary would give hundreds of millions of garbage facets.
bool binary_size_matches(FILE *fp, long long size, const char *path) {
    // 80 bytes of header and 4 of facet count. The file is rewound on each path, since read_binary
    // reads the header again.
    unsigned char head[84];
    if (size < 84 || fread(head, 1, sizeof(head), fp) != sizeof(head)) {
        rewind(fp);
        return true;  // too short for a header: reading it reports the end of the file
    }
    rewind(fp);
    const uint64_t count = le_u32(head + 80);
    if (static_cast<uint64_t>(size) == 84 + 50 * count) return true;
    zu_log("Input file (%s) is not binary STL: it has %lld bytes, its header's %llu facets need %llu\n", path,
           size, static_cast<unsigned long long>(count), static_cast<unsigned long long>(84 + 50 * count));
    return false;
}

// options_data has to be the struct made by create_opts. The result is 0 if the file cannot be
// opened, is refused by its form or breaks off while being read.
int read_stl(gcv_context *context, const gcv_opts *opts, const void *options_data, const char *path) {
    const auto *ropts = static_cast<const stl_read_options *>(options_data);
    rt_wdb *wdbp = wdb_dbopen(context->dbip, RT_WDB_TYPE_DB_INMEM);
    FILE *fp = fopen(path, "rb");
    if (!fp) {
        zu_log("Cannot open input file (%s)\n", path);
        perror("libconv");
        return 0;
    }
    struct stat st;
    const long long size = fstat(fileno(fp), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    bool binary = ropts->binary != 0;
    // The option fixes the form, and only the size is checked against it. Without the option the
    // bytes decide.
    if (binary) {
        if (!binary_size_matches(fp, size, path)) {
            fclose(fp);
            return 0;
        }
    } else {
        const StlForm form = stl_form(fp, size);
        if (form == StlForm::kUnknown) {
            zu_log("Input file (%s) is not STL: it neither begins with \"solid\" as text nor has the size "
                   "of binary STL (84 bytes and 50 per facet)\n",
                   path);
            fclose(fp);
            return 0;
        }
        binary = form == StlForm::kBinary;
    }
    // Comes after the checks, so a refused file leaves no title or units behind.
    mk_id_units(wdbp, "Conversion from Stereolithography format", "mm");
    // The weld uses this tree for the whole run, and it is destroyed once reading is over. The
    // tolerance is handed over squared.
    zg_vert_tree *tree = zg_vert_tree_create();
    Reader r{opts, ropts, wdbp, VertexWeld(tree, opts->calculational_tolerance.dist_sq), {}, 0, ropts->starting_id, {}};
    ZU_LIST_INIT(&r.all_members);
    const bool ok = binary ? read_binary(r, fp, size) : read_ascii(r, fp, path);
    // This runs after a failed read too, so regions written before the failure are still gathered.
    // Without a region no combination is made.
    if (!ZU_LIST_IS_EMPTY(&r.all_members))
        mk_comb(wdbp, "all", &r.all_members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    mk_freemembers(&r.all_members);
    zg_vert_tree_destroy(tree);
    fclose(fp);
    return ok ? 1 : 0;
}

}  // namespace

// A const object at namespace scope is local to its source by default; the extern declaration in
// stl.h makes this one visible to the plug-in's table.
const gcv_filter gcv_conv_stl_read = {"STL Reader", GCV_FILTER_READ, kModelStl, data_supported,
                                      create_opts, free_opts, read_stl};

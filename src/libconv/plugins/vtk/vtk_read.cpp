// The VTK plug-in's filters, the content test, the options, the reading of the header lines and
// the services that the dataset converters share.

#include <ctype.h>
#include <stdint.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>

#include "vtk.h"

namespace {

constexpr uint32_t kModelVtk = 24;  // ZU_MIME_MODEL_VND_VTK
// The prefix is 22 characters long, and that number is written out in both vtk_can_read and
// vtk_read, so a change to this text needs both lengths changed too.
constexpr const char *kLegacy = "# vtk DataFile Version";

// Returns an empty string for an all-blank line. The casts to unsigned char matter here and in the
// tokenizers, because isspace is undefined for negative char values, which bytes above 127 can be.
std::string trim(const std::string &s) {
    size_t a = 0, b = s.size();
    while (a < b && isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

}  // namespace

// ---- Services ----

double vtk_scale(const vtk_read_state *st) {
    // Zero, negative and NaN factors all fail the comparison and fall back to 1.0, so coordinates
    // are never collapsed or mirrored by the scale.
    return st->opts->scale_factor > 0 ? st->opts->scale_factor : 1.0;
}

// A word that is not a number gives 0 and an out-of-range one saturates at the limits of long, so
// callers must check the range themselves.
long vtk_long(const std::string &word) {
    return strtol(word.c_str(), nullptr, 10);
}

double vtk_double(const std::string &word) {
    return strtod(word.c_str(), nullptr);
}

// The file position is already past the line held in token_buf, so that line's length is added
// back. The whole line counts, even the words already handed out, which makes this an estimate and
// not an exact count. A failed ftell gives 0.
long long vtk_bytes_left(const vtk_read_state *st) {
    const long pos = st->fp ? ftell(st->fp) : 0;
    return pos < 0 ? 0 : st->file_size - pos + static_cast<long long>(st->token_buf.size());
}

// Leaves the next line in st->line without its line ending and returns false only at the end of
// input. Resetting the cursor drops the unread words of the current token line, so after a block
// of values the next call starts on a fresh line.
bool vtk_next_line(vtk_read_state *st) {
    st->cursor = std::string::npos;
    // A pushed-back line is still in st->line, so clearing the flag is enough to deliver it a
    // second time. Only one line can be held this way.
    if (st->pushback) {
        st->pushback = false;
        return true;
    }
    st->line.clear();
    int c;
    // Tells a blank line, which returns true with an empty st->line, from the end of input. A last
    // line without a newline is still delivered.
    bool any = false;
    while ((c = fgetc(st->fp)) != EOF) {
        any = true;
        if (c == '\n') break;
        st->line.push_back(static_cast<char>(c));
    }
    if (!st->line.empty() && st->line.back() == '\r') st->line.pop_back();
    return any;
}

// Hands out words across line breaks, so values may be wrapped in any way. A cursor of npos means
// that no line is being split. Lines come through vtk_next_line, so a pushed-back line is
// tokenized first.
bool vtk_next_token(vtk_read_state *st, std::string *word) {
    for (;;) {
        if (st->cursor == std::string::npos) {
            if (!vtk_next_line(st)) return false;
            st->token_buf = st->line;
            st->cursor = 0;
        }
        while (st->cursor < st->token_buf.size() && isspace(static_cast<unsigned char>(st->token_buf[st->cursor])))
            ++st->cursor;
        if (st->cursor >= st->token_buf.size()) {
            // Only blanks were left on this line, so the loop fetches another; blank lines between
            // values are skipped the same way.
            st->cursor = std::string::npos;
            continue;
        }
        const size_t start = st->cursor;
        while (st->cursor < st->token_buf.size() && !isspace(static_cast<unsigned char>(st->token_buf[st->cursor])))
            ++st->cursor;
        *word = st->token_buf.substr(start, st->cursor - start);
        return true;
    }
}

// Splits at most `limit` words and ignores the rest of the line. A blank line gives an empty
// vector, so callers check the size before indexing.
std::vector<std::string> vtk_words(const std::string &line, size_t limit) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size() && words.size() < limit) {
        while (i < line.size() && isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= line.size()) break;
        size_t j = i;
        while (j < line.size() && !isspace(static_cast<unsigned char>(line[j]))) ++j;
        words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

// Reads up to `count` values; a count that the rest of the input cannot hold (each value takes
// at least two bytes) is not used to size anything.
static void read_values(vtk_read_state *st, uint64_t count, std::vector<double> *out) {
    out->clear();
    std::string word;
    for (uint64_t i = 0; i < count && vtk_next_token(st, &word); ++i) out->push_back(vtk_double(word));
}

// The product of two counts from the file, or the largest count when it does not fit: a
// declared size that no input holds, which the readers shrink to the values present.
static uint64_t count_product(uint64_t a, uint64_t b) {
    uint64_t p;
    return __builtin_mul_overflow(a, b, &p) ? UINT64_MAX : p;
}

// All or nothing: for n = 4 it needs 12 coordinates, and with 11 it empties `points` and returns
// false. The length unit scale is applied here, so callers receive points that are already scaled.
bool vtk_read_points(vtk_read_state *st, size_t n, std::vector<double> *points) {
    const uint64_t coords = count_product(n, 3);
    read_values(st, coords, points);
    if (points->size() < coords) {
        zu_log("vtk_read: expected %llu point coords, got %zu\n", static_cast<unsigned long long>(coords),
               points->size());
        points->clear();
        return false;
    }
    const double s = vtk_scale(st);
    for (double &v : *points) v *= s;
    return true;
}

// An array keeps its declared size when the input could have held it; the values never read
// are 0.0. A size beyond what the input could hold shrinks to the values read.
static void fill_array(vtk_read_state *st, vtk_darray *a, uint64_t declared_values) {
    // Must be measured before read_values moves the file position. A value takes a digit and a
    // separator, except that the last needs no separator: the 5 bytes of "1 2 3" give 5 / 2 + 1 =
    // 3 values.
    const long long room = vtk_bytes_left(st) / 2 + 1;
    read_values(st, declared_values, &a->values);
    if (a->values.size() < declared_values) {
        if (declared_values <= static_cast<uint64_t>(room))
            a->values.resize(declared_values, 0.0);
        else
            a->tuples = a->values.size() / static_cast<uint64_t>(a->components);
    }
}

// Reads consecutive attribute arrays for n points or cells until a line that it does not handle.
// That line is pushed back, so the caller's next vtk_next_line sees it. Both output vectors are
// emptied first, and FIELD data goes to the attributes instead.
void vtk_read_data_arrays(vtk_read_state *st, uint64_t n, std::vector<vtk_darray> *scalars,
                          std::vector<vtk_darray> *vectors) {
    scalars->clear();
    vectors->clear();
    while (vtk_next_line(st)) {
        const std::vector<std::string> w = vtk_words(st->line, 16);
        if (w.empty()) continue;
        if (w[0] == "SCALARS" && w.size() >= 3) {
            vtk_darray a;
            a.name = w[1];
            // The component count is the optional fourth word: "SCALARS temp float 2" has 2
            // components, "SCALARS temp float" has 1. Zero, negative or unreadable counts become
            // 1.
            a.components = w.size() >= 4 ? vtk_long(w[3]) : 1;
            if (a.components < 1) a.components = 1;
            a.tuples = n;
            if (vtk_next_line(st)) {
                // The LOOKUP_TABLE line may be absent. The line just read then already holds
                // values, and pushing it back lets the token reader start with it.
                if (trim(st->line).compare(0, 12, "LOOKUP_TABLE") != 0) st->pushback = true;
            }
            fill_array(st, &a, count_product(static_cast<uint64_t>(a.components), n));
            scalars->push_back(std::move(a));
        } else if (w[0] == "VECTORS" && w.size() >= 2) {
            vtk_darray a;
            a.name = w[1];
            a.components = 3;
            a.tuples = n;
            fill_array(st, &a, count_product(3, n));
            vectors->push_back(std::move(a));
        } else if (w[0] == "FIELD" && w.size() >= 3) {
            vtk_read_field(st, vtk_long(w[2]));
        } else {
            if (w[0] == "LOOKUP_TABLE" || w[0] == "COLOR_SCALARS" || w[0] == "NORMALS" ||
                w[0] == "TEXTURE_COORDINATES" || w[0] == "TENSORS") {
                zu_log("vtk_read: skipping unhandled data array '%s'\n", w[0].c_str());
                st->skipped++;
            }
            st->pushback = true;
            return;
        }
    }
}

// Keeps just the first value of each array, as a text attribute under the array's name. For "TIME
// 1 1 double" followed by 0.5, the attribute TIME becomes "0.5".
void vtk_read_field(vtk_read_state *st, long count) {
    for (long i = 0; i < count; ++i) {
        if (!vtk_next_line(st)) return;
        const std::vector<std::string> w = vtk_words(st->line, 16);
        if (w.size() <= 3) continue;
        long comps = vtk_long(w[1]);
        long tuples = vtk_long(w[2]);
        // Clamping both counts before the casts matters: a negative long would turn into a huge
        // unsigned count and swallow the rest of the input.
        if (comps < 1) comps = 1;
        if (tuples < 0) tuples = 0;
        std::vector<double> values;
        // All the values are read although one is used, since this moves the reader on to the next
        // array's heading.
        read_values(st, count_product(static_cast<uint64_t>(comps), static_cast<uint64_t>(tuples)), &values);
        if (!values.empty()) {
            char buf[64];
            // Seventeen significant digits are enough for a double to survive the trip through
            // text unchanged.
            snprintf(buf, sizeof(buf), "%.17g", values[0]);
            vtk_attr_add(st, w[0], buf);
        }
    }
}

// Names stay unique: a repeated name replaces the earlier value and keeps its place in the list.
// Nothing reaches the database until vtk_attrs_apply.
void vtk_attr_add(vtk_read_state *st, const std::string &name, const std::string &value) {
    st->attrs_init = true;
    for (auto &kv : st->attrs)
        if (kv.first == name) {
            kv.second = value;
            return;
        }
    st->attrs.emplace_back(name, value);
}

// Writes the collected attributes to the object "all", last added first, so that object must
// already exist. A failed attribute is logged and the others are still tried. The list is emptied
// afterwards.
void vtk_attrs_apply(vtk_read_state *st) {
    if (st->attrs_init)
        for (auto it = st->attrs.rbegin(); it != st->attrs.rend(); ++it)
            if (db5_update_attribute("all", it->first.c_str(), it->second.c_str(), st->wdbp->wdb_dbip) != 0)
                zu_log("vtk_read: warning, failed to set attribute %s on all\n", it->first.c_str());
    st->attrs.clear();
    st->attrs_init = false;
}

// Maps lo to blue, the middle to green and hi to red. For t = 0.25 the result is 64, 128, 191. An
// empty or reversed range gives t = 0, which is blue.
void vtk_ramp(double v, double lo, double hi, unsigned char rgb[3]) {
    double t = lo < hi ? (v - lo) / (hi - lo) : 0.0;
    // Written as a negated test so that NaN is caught as well as negatives; converting NaN to
    // unsigned char would be undefined.
    if (!(t >= 0)) t = 0;
    if (t > 1) t = 1;
    rgb[0] = static_cast<unsigned char>(t * 255 + 0.5);
    rgb[1] = static_cast<unsigned char>((1 - fabs(2 * t - 1)) * 255 + 0.5);
    rgb[2] = static_cast<unsigned char>((1 - t) * 255 + 0.5);
}

// A coloured solid is wrapped in a region called name + ".r", and the region joins all_members in
// its place. Without a colour, or if the region cannot be made, the solid itself is added, so the
// geometry is kept either way.
void vtk_add_cell_member(vtk_read_state *st, const std::string &name, bool has_colour, double value,
                         double lo, double hi) {
    if (has_colour) {
        unsigned char rgb[3];
        vtk_ramp(value, lo, hi, rgb);
        const std::string region = name + ".r";
        if (mk_region1(st->wdbp, region.c_str(), name.c_str(), nullptr, nullptr, rgb) == 0) {
            mk_addmember(region.c_str(), &st->all_members, nullptr, WMOP_UNION);
            return;
        }
    }
    mk_addmember(name.c_str(), &st->all_members, nullptr, WMOP_UNION);
}

// ---- The filters ----

namespace {

int vtk_can_read(const char *path) {
    if (!path) return 0;
    FILE *fp = fopen(path, "rb");
    if (!fp) return 0;
    char buf[512];
    // Reading at most 511 bytes leaves room for the terminator that the string functions below
    // rely on.
    const size_t n = fread(buf, 1, 511, fp);
    fclose(fp);
    if (n == 0) return 0;
    buf[n] = '\0';
    const char *s = buf;
    if (strncmp(s, kLegacy, 22) == 0) return 1;
    auto skip = [](const char *p) {
        while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
        return p;
    };
    s = skip(s);
    // XML files are accepted by this test, though vtk_read then refuses them. The declaration and
    // any leading comments must end within the bytes read, or the answer is 0.
    if (strncmp(s, "<?xml", 5) == 0) {
        const char *e = strstr(s, "?>");
        if (!e) return 0;
        s = skip(e + 2);
    }
    while (strncmp(s, "<!--", 4) == 0) {
        const char *e = strstr(s, "-->");
        if (!e) return 0;
        s = skip(e + 3);
    }
    return strncmp(s, "<VTKFile", 8) == 0 ? 1 : 0;
}

void vtk_read_create_opts(zu_opt_desc **desc, void **data) {
    // Zeroed memory is part of the defaults: unset strings are null and both radii are 0, which
    // their help texts describe as automatic.
    auto *o = static_cast<vtk_read_options *>(zu_calloc(1, sizeof(vtk_read_options), "vtk_read_options"));
    o->point_scale = 1.0;
    o->vertex_max = 5000;
    o->cell_max = 50000;
    // Twelve entries are filled and the thirteenth stays zeroed, so adding an option means raising
    // this count. The entries point into the options struct, which must outlive any parsing
    // through them.
    auto *d = static_cast<zu_opt_desc *>(zu_calloc(13, sizeof(zu_opt_desc), "options_desc"));
    d[0] = {"", "scalar-array", "name", zu_opt_str, &o->scalar_array,
            "name of the POINT_DATA SCALARS array to drive per-point scale/color"};
    d[1] = {"", "vector-array", "name", zu_opt_str, &o->vector_array,
            "name of the POINT_DATA VECTORS array to drive per-point normals"};
    d[2] = {"", "point-scale", "factor", zu_opt_fastf_t, &o->point_scale,
            "multiplier applied to per-point scale values (default 1.0)"};
    d[3] = {"", "units", "unit", zu_opt_str, &o->units, "units of the input model (default mm)"};
    d[4] = {"", "vertices", "datum|pnts|sph", zu_opt_str, &o->vertices,
            "how POLYDATA VERTICES map: datum, pnts (default), or sph"};
    d[5] = {"", "vertex-radius", "factor", zu_opt_fastf_t, &o->vertex_radius,
            "sphere radius for --vertices sph (default 0 -> auto)"};
    d[6] = {"", "vertex-max", "n", zu_opt_int, &o->vertex_max,
            "max per-vertex solids before falling back to pnts (default 5000)"};
    d[7] = {"", "lines", "datum|pipe|rcc", zu_opt_str, &o->lines,
            "how POLYDATA LINES map: datum (default), pipe, or rcc"};
    d[8] = {"", "line-radius", "factor", zu_opt_fastf_t, &o->line_radius,
            "pipe/rcc radius for --lines (default 0 -> auto)"};
    d[9] = {"", "cells", "arb|bot", zu_opt_str, &o->cells, "how solid cells map: arb (default) or bot"};
    d[10] = {"", "cell-max", "n", zu_opt_int, &o->cell_max,
             "max per-cell solids before falling back to a single bot (default 50000)"};
    d[11] = {"", "grid", "auto|vol|dsp|ebm|cells", zu_opt_str, &o->grid,
             "how structured/rectilinear grids map: auto (default), vol, dsp, ebm, or cells"};
    *desc = d;
    *data = o;
}

// Releases only the options struct; the descriptor table was handed to the caller separately
// through `desc`.
void vtk_read_free_opts(void *data) {
    zu_free(data, "vtk_read_options");
}

// Checks the four header lines in order, lets one dataset converter build the geometry, then
// groups it under "all" and attaches the attributes. Returns 1 only if a converter reported
// something created.
int vtk_read(gcv_context *context, const gcv_opts *opts, const void *options_data, const char *path) {
    vtk_read_state st;
    st.opts = opts;
    st.ropts = static_cast<const vtk_read_options *>(options_data);
    st.path = path;
    st.wdbp = wdb_dbopen(context->dbip, RT_WDB_TYPE_DB_INMEM);
    ZU_LIST_INIT(&st.all_members);
    st.fp = fopen(path, "rb");
    if (!st.fp) {
        zu_log("vtk_read: cannot open input file (%s)\n", path);
        return 0;
    }
    struct stat sb;
    st.file_size = fstat(fileno(st.fp), &sb) == 0 ? static_cast<long long>(sb.st_size) : 0;
    // Once the file is open, every return goes through here, so that the file is closed and the
    // member list freed on the failure paths too.
    auto finish = [&st](int result) {
        fclose(st.fp);
        st.fp = nullptr;
        mk_freemembers(&st.all_members);
        return result;
    };

    const long start = ftell(st.fp);
    char first[64];
    if (fgets(first, sizeof(first), st.fp) &&
        (strncmp(first, "<?xml", 5) == 0 || strncmp(first, "<VTKFile", 8) == 0)) {
        zu_log("vtk_read: XML VTK (.vtp/.vtu/...) is not yet supported; only legacy ASCII VTK.\n");
        return finish(0);
    }
    // The peek consumed input, so reading starts again from the version line. fseek also clears
    // the end-of-file mark that fgets may have set on a very short file.
    fseek(st.fp, start, SEEK_SET);
    if (!vtk_next_line(&st)) {
        zu_log("vtk_read: empty file (%s)\n", path);
        return finish(0);
    }
    // Only the prefix is compared, so the version number that follows it is not checked.
    if (st.line.compare(0, 22, kLegacy) != 0) {
        zu_log("vtk_read: not a legacy VTK file (%s)\n", path);
        return finish(0);
    }
    if (!vtk_next_line(&st)) return finish(0);
    // The free-text second line is copied because st.line is overwritten by the next read. It
    // becomes the database title and the vtk_header attribute.
    st.header = st.line;
    if (!vtk_next_line(&st)) return finish(0);
    // Trimming tolerates blanks around the keyword, but the comparison remains case-sensitive.
    const std::string form = trim(st.line);
    if (form == "BINARY") {
        zu_log("vtk_read: Binary legacy VTK is not yet supported. Re-export as ASCII (ParaView: Save Data -> "
               "ASCII; or vtkDataSetWriter::SetFileTypeToASCII). File: %s\n",
               path);
        return finish(0);
    }
    if (form != "ASCII") {
        zu_log("vtk_read: expected 'ASCII' on line 3, got '%s'\n", form.c_str());
        return finish(0);
    }
    if (!vtk_next_line(&st)) return finish(0);
    const std::vector<std::string> w = vtk_words(st.line, 8);
    if (w.size() < 2 || w[0] != "DATASET") {
        zu_log("vtk_read: expected 'DATASET <type>' on line 4\n");
        return finish(0);
    }
    st.dataset = w[1];
    mk_id_units(st.wdbp, st.header.c_str(), st.ropts && st.ropts->units ? st.ropts->units : "mm");
    zu_log("vtk_read: legacy ASCII VTK, DATASET %s\n", st.dataset.c_str());

    int created;
    if (st.dataset == "POLYDATA")
        created = vtk_read_polydata(&st);
    else if (st.dataset == "UNSTRUCTURED_GRID")
        created = vtk_read_unstructured_grid(&st);
    else if (st.dataset == "STRUCTURED_POINTS")
        created = vtk_read_structured_points(&st);
    else if (st.dataset == "RECTILINEAR_GRID")
        created = vtk_read_rectilinear_grid(&st);
    else if (st.dataset == "STRUCTURED_GRID")
        created = vtk_read_structured_grid(&st);
    else {
        zu_log("vtk_read: DATASET %s is not yet supported.\n", st.dataset.c_str());
        return finish(0);
    }

    // Written even when nothing was created, and before vtk_attrs_apply, which sets its attributes
    // on this object.
    mk_comb(st.wdbp, "all", &st.all_members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    // Added after the converter has run, so these values replace any FIELD arrays of the same
    // names.
    vtk_attr_add(&st, "importer", "gcv-vtk");
    vtk_attr_add(&st, "vtk_dataset", st.dataset);
    if (!st.header.empty()) vtk_attr_add(&st, "vtk_header", st.header);
    vtk_attrs_apply(&st);
    if (st.skipped) zu_log("vtk_read: %d section(s)/array(s) were not handled and were skipped.\n", st.skipped);
    if (!created) zu_log("vtk_read: warning, no geometry was created from %s\n", path);
    return finish(created > 0 ? 1 : 0);
}

const gcv_filter vtk_filter = {"VTK Reader", GCV_FILTER_READ, kModelVtk, vtk_can_read,
                               vtk_read_create_opts, vtk_read_free_opts, vtk_read};
// Shares all its functions with vtk_filter and differs in its name and in a model type of 0
// instead of the VTK one.
const gcv_filter vtk_filter_auto = {"VTK Reader (auto)", GCV_FILTER_READ, 0, vtk_can_read,
                                    vtk_read_create_opts, vtk_read_free_opts, vtk_read};
// The null entry marks the end, as no count is stored with the list.
const gcv_filter *const filters[] = {&vtk_filter, &vtk_filter_auto, nullptr};
const gcv_plugin plugin = {filters};

}  // namespace

GCV_PLUGIN_EXPORT const gcv_plugin *gcv_plugin_info() {
    return &plugin;
}

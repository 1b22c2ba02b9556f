// PLY reader: the vertices and faces of a PLY file become one BoT in one region. Lengths are in
// metres in PLY files and millimetres in the database (the scale factor, 1000 by default).
//
// The reader runs inside long-lived hosts: an input it cannot open is logged and the run ends
// with 0 instead of ending the process.

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <tracer/db.h>
#include <tracer/prim/bot.h>
#include <tracer/wdb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>

#include "ply.h"
#include "ply_io.h"

namespace {

constexpr uint32_t kModelPly = 7;  // ZU_MIME_MODEL_PLY

// The scale factor lives beside the options, reset on every run.
double scale_factor = 1000.0;

struct ply_read_options {
    int32_t verbose;
    int32_t debug;
};

void create_opts(zu_opt_desc **desc, void **data) {
    scale_factor = 1000.0;
    auto *o = static_cast<ply_read_options *>(zu_calloc(1, sizeof(ply_read_options), "options_data"));
    auto *d = static_cast<zu_opt_desc *>(zu_calloc(4, sizeof(zu_opt_desc), "options_desc"));
    d[0] = {"s", "scale_factor", "float", zu_opt_fastf_t, &scale_factor, "specify the scale factor"};
    d[1] = {"v", "verbose", "", nullptr, &o->verbose, "specify to run with verbose output"};
    d[2] = {"d", "debug", "", nullptr, &o->debug, "specify specify to run with debug output"};
    *desc = d;
    *data = o;
}

void free_opts(void *data) {
    zu_free(data, "options_data");
}

int data_supported(const char *path) {
    return path ? 1 : 0;
}

// The mesh as it is read: vertices numbered from 0, triangles, and the faces' common colour.
struct Mesh {
    std::vector<double> vertices;
    std::vector<int> faces;
    long nvertices = 0;
    std::vector<long> current;  // indices of the face being read
    long current_length = 0;
    int colour[3] = {-1, -1, -1};
    bool colours_differ = false;
};

bool take_vertex(Mesh &m, int axis, const ply::Argument &a) {
    const size_t slot = static_cast<size_t>(a.instance_index) * 3 + axis;
    if (slot < m.vertices.size()) m.vertices[slot] = a.value * scale_factor;
    return true;
}

bool take_colour(Mesh &m, int k, const ply::Argument &a) {
    if (a.value < 0) {
        zu_log("ignoring invalid color\n");
        return true;
    }
    // Components beyond a byte are held at 255.
    const int v = a.value >= 255 ? 255 : static_cast<int>(a.value);
    if (m.colour[k] < 0)
        m.colour[k] = v;
    else if (m.colour[k] != v)
        m.colours_differ = true;
    return true;
}

bool take_index(Mesh &m, const ply::Argument &a) {
    if (a.length != 3 && a.length != 4) {
        zu_log("ignoring face with %ld vertices\n", a.length);
        return true;
    }
    if (a.value_index < 0) {
        m.current.clear();
        m.current_length = a.length;
        return true;
    }
    // An index that no vertex can have is kept as -1, which the check below refuses.
    m.current.push_back(a.value >= 0 && a.value < static_cast<double>(m.nvertices) ? static_cast<long>(a.value) : -1);
    if (static_cast<long>(m.current.size()) < m.current_length) return true;
    // A face that names a vertex the file does not hold is left out of the mesh.
    for (long idx : m.current)
        if (idx < 0 || idx >= m.nvertices) {
            zu_log("ignoring face with invalid vertex index\n");
            return true;
        }
    const long *f = m.current.data();
    m.faces.insert(m.faces.end(), {static_cast<int>(f[0]), static_cast<int>(f[1]), static_cast<int>(f[2])});
    if (m.current_length == 4)
        m.faces.insert(m.faces.end(), {static_cast<int>(f[3]), static_cast<int>(f[0]), static_cast<int>(f[2])});
    return true;
}

std::string bot_name(const char *path) {
    std::string base = path;
    const size_t slash = base.find_last_of('/');
    if (slash != std::string::npos) base.erase(0, slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos) base.erase(dot);
    return base + ".bot";
}

int read_ply(gcv_context *context, const gcv_opts *opts, const void *options_data, const char *path) {
    const auto *ropts = static_cast<const ply_read_options *>(options_data);
    const bool verbose = ropts->verbose || opts->verbosity_level;
    rt_wdb *wdbp = wdb_dbopen(context->dbip, RT_WDB_TYPE_DB_INMEM);
    FILE *probe = fopen(path, "rb");
    if (!probe) {
        zu_log("Cannot open input file (%s)\n", path);
        perror("libconv");
        return 0;
    }
    fclose(probe);
    mk_id_units(wdbp, "Conversion from PLY format", "mm");

    ply::Reader reader([](const std::string &text) { zu_log("%s", text.c_str()); });
    if (!reader.open(path)) {
        zu_log("ERROR: Cannot open PLY file (%s)\n", path);
        return 1;
    }
    if (!reader.read_header()) {
        zu_log("ERROR: File does not seem to be a PLY file\n");
        return 1;
    }
    for (const std::string &line : reader.skipped_lines())
        zu_log("WARNING: passing over the header line that is no PLY keyword: %s\n", line.c_str());
    if (verbose) {
        for (const ply::Element &e : reader.elements()) {
            zu_log("There are %ld instances of the %s element:\n", e.ninstances, e.name.c_str());
            for (const ply::Property &p : e.properties) zu_log("\t%s is a property\n", p.name.c_str());
        }
    }

    Mesh mesh;
    long nvertices = 0;
    const char *const axes[] = {"x", "y", "z"}, *const colours[] = {"red", "green", "blue"};
    for (int k = 0; k < 3; ++k)
        nvertices =
            reader.set_read_cb("vertex", axes[k], [&mesh, k](const ply::Argument &a) { return take_vertex(mesh, k, a); });
    for (int k = 0; k < 3; ++k)
        reader.set_read_cb("face", colours[k], [&mesh, k](const ply::Argument &a) { return take_colour(mesh, k, a); });
    // Writers name the face list either way.
    long nfaces = 0;
    for (const char *list : {"vertex_indices", "vertex_index"})
        if (nfaces == 0)
            nfaces = reader.set_read_cb("face", list, [&mesh](const ply::Argument &a) { return take_index(mesh, a); });
    if (nvertices == 0 || nfaces == 0) {
        zu_log("This PLY file appears to contain no geometry!\n");
        return 1;
    }
    // Arrays are sized by the header's counts only once the file can hold them.
    if (!reader.counts_fit()) {
        zu_log("ERROR: Cannot read PLY file (%s)\n", path);
        return 1;
    }
    mesh.nvertices = nvertices;
    mesh.vertices.assign(static_cast<size_t>(nvertices) * 3, 0.0);
    mesh.faces.reserve(static_cast<size_t>(nfaces) * 3);
    if (!reader.read()) {
        zu_log("ERROR: Cannot read PLY file (%s)\n", path);
        return 1;
    }

    const std::string bot = bot_name(path);
    const std::string region = bot + ".r";
    if (mk_bot(wdbp, bot.c_str(), RT_BOT_SOLID, RT_BOT_UNORIENTED, 0, static_cast<size_t>(nvertices),
               mesh.faces.size() / 3, mesh.vertices.data(), mesh.faces.data(), nullptr, nullptr) != 0) {
        zu_log("ERROR: Failed to write BOT(%s) to database\n", bot.c_str());
        return 1;
    }
    if (verbose) zu_log("Wrote BOT %s\n", bot.c_str());
    zu_list members;
    ZU_LIST_INIT(&members);
    if (!mk_addmember(bot.c_str(), &members, nullptr, WMOP_UNION)) {
        zu_log("ERROR: Failed to add %s to region\n", bot.c_str());
        return 1;
    }
    unsigned char rgb[3];
    const unsigned char *colour = nullptr;
    if (mesh.colour[0] < 0 && mesh.colour[1] < 0 && mesh.colour[2] < 0) {
        if (verbose) zu_log("No color information specified\n");
    } else if (mesh.colours_differ) {
        zu_log("All triangles are not the same color. No color information written!\n");
    } else {
        for (int k = 0; k < 3; ++k) rgb[k] = static_cast<unsigned char>(mesh.colour[k] < 0 ? 0 : mesh.colour[k]);
        colour = rgb;
    }
    if (mk_comb(wdbp, region.c_str(), &members, 1, nullptr, nullptr, colour, 1000, 0, 1, 100, 0, 0, 0) != 0)
        zu_log("ERROR: Failed to write region(%s) to database\n", region.c_str());
    else if (verbose)
        zu_log("Wrote region %s\n", region.c_str());
    mk_freemembers(&members);
    return 1;
}

}  // namespace

const gcv_filter gcv_conv_ply_read = {"PLY Reader", GCV_FILTER_READ, kModelPly, data_supported,
                                      create_opts, free_opts, read_ply};

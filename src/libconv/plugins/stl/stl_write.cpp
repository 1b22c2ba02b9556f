// STL writer: the regions of the chosen objects are evaluated into triangles and written as one
// ASCII or binary STL file, or as one file per region in an output folder.

#include <ctype.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tri.h>
#include <topomesh/nmg_visit.h>
#include <tracer/booltree.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/plot.h>
#include <tracer/raytrace.h>
#include <tracer/walk.h>
#include <unistd.h>
#include <zu/bomb.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/units.h>

#include <string>
#include <vector>

#include "../../number_text.h"
#include "stl.h"

namespace {

// Output format code that gcv_conv_stl_write hands over at the end, together with the three
// functions that make, free and use the options.
constexpr uint32_t kModelStl = 10;  // ZU_MIME_MODEL_STL

// zu_calloc leaves both fields zero, so without options the run writes ASCII into one file.
struct stl_write_options {
    int32_t binary;
    int32_t output_directory;
};

// The descriptors point at the fields of the same block that is returned in data, so that block
// has to stay allocated while options are parsed. The third descriptor stays zeroed and ends the
// list.
void create_opts(zu_opt_desc **desc, void **data) {
    auto *o = static_cast<stl_write_options *>(zu_calloc(1, sizeof(stl_write_options), "options_data"));
    auto *d = static_cast<zu_opt_desc *>(zu_calloc(3, sizeof(zu_opt_desc), "options_desc"));
    d[0] = {"", "binary", "", nullptr, &o->binary, "specify that the input is in binary STL format"};
    d[1] = {"", "output-dir", "", nullptr, &o->output_directory,
            "specify that the output path should be a directory"};
    *desc = d;
    *data = o;
}

void free_opts(void *data) {
    zu_free(data, "options_data");
}

// Where the triangles go: one binary descriptor (its records gathered in `pending` and written
// a block at a time) or one ASCII stream.
struct Output {
    // Only one of fd and fp is ever set. write_triangle picks the binary format by fd >= 0, so an
    // ASCII output must leave fd at -1.
    int fd = -1;
    FILE *fp = nullptr;
    size_t triangles = 0;
    std::vector<unsigned char> pending;
};

// The size is tested after a record is added, so a block may run slightly over: 1310 records make
// 65500 bytes and wait, the 1311th makes 65550 and triggers the write.
constexpr size_t kBinaryBlock = 1 << 16;

// State of one run, passed to the region callbacks as client_data. In folder mode `single` stays
// unopened and end_region adds to total; otherwise `single` does the counting and write_stl adds
// it once at the end.
struct Writer {
    const gcv_opts *opts;
    const stl_write_options *wopts;
    std::string path;
    std::string units;
    Output single;
    size_t total = 0;
};

// Shifts rather than a memory copy, so the file is little-endian on any host: 0x01020304 becomes
// 04 03 02 01.
void put_le32(unsigned char *p, uint32_t v) {
    p[0] = v & 0xff;
    p[1] = (v >> 8) & 0xff;
    p[2] = (v >> 16) & 0xff;
    p[3] = (v >> 24) & 0xff;
}

void put_float(unsigned char *p, double v) {
    const float f = static_cast<float>(v);
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    put_le32(p, bits);
}

// write() may accept only part of the buffer, so the loop goes on from where it stopped. A result
// of zero or less ends it with false.
bool write_all(int fd, const void *buf, size_t n) {
    const auto *p = static_cast<const unsigned char *>(buf);
    while (n) {
        const ssize_t w = write(fd, p, n);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Writes the binary records gathered so far.
void flush(Output &out) {
    if (out.fd >= 0 && !out.pending.empty()) write_all(out.fd, out.pending.data(), out.pending.size());
    out.pending.clear();
}

// 80 bytes of text and a 4-byte triangle count, which stays zero until write_count fills it in.
// Longer text is cut at 80 so that it can't run into the count; shorter text is padded with zeros.
void write_binary_header(int fd, const std::string &text) {
    unsigned char header[84];
    memset(header, 0, sizeof(header));
    memcpy(header, text.data(), text.size() < 80 ? text.size() : 80);
    write_all(fd, header, sizeof(header));
}

// Seeks back to the count behind the 80 text bytes, so the output must be seekable. It must be the
// last write: afterwards the position is 84, where further records would overwrite the first ones.
void write_count(int fd, size_t count) {
    unsigned char c[4];
    put_le32(c, static_cast<uint32_t>(count));
    if (zu_lseek(fd, 80, SEEK_SET) == 80) write_all(fd, c, 4);
}

void write_triangle(Output &out, const double normal[3], const double v[3][3]) {
    if (out.fd >= 0) {
        const size_t at = out.pending.size();
        // One record is 50 bytes: normal at 0, corners at 12, 24 and 36, and two trailing bytes
        // that resize leaves zero. The y of corner 1 lands at 12 + 12 + 4 = 28.
        out.pending.resize(at + 50, 0);
        // Taken after the resize, which may move the buffer.
        unsigned char *rec = out.pending.data() + at;
        for (int k = 0; k < 3; ++k) put_float(rec + 4 * k, normal[k]);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) put_float(rec + 12 + 12 * i + 4 * k, v[i][k]);
        if (out.pending.size() >= kBinaryBlock) flush(out);
    } else {
        fprintf(out.fp, "  facet normal %f %f %f\n", normal[0], normal[1], normal[2]);
        fprintf(out.fp, "    outer loop\n");
        for (int i = 0; i < 3; ++i) {
            // One buffer per number, since fprintf reads all three texts in the same call.
            char x[32], y[32], z[32];
            fprintf(out.fp, "      vertex ");
            fprintf(out.fp, "%s %s %s\n", gcv_number_text(v[i][0], "%f", x),
                    gcv_number_text(v[i][1], "%f", y), gcv_number_text(v[i][2], "%f", z));
        }
        fprintf(out.fp, "    endloop\n");
        fprintf(out.fp, "  endfacet\n");
    }
    ++out.triangles;
}

std::string region_file(const std::string &folder, const std::string &region) {
    std::string name = region.substr(region[0] == '/' ? 1 : 0);
    for (char &c : name) {
        if (c == '/') c = '@';
        else if (c == '.' || isspace(static_cast<unsigned char>(c))) c = '_';
    }
    return folder + "/" + name + ".stl";
}

std::string path_string(const db_full_path *pathp) {
    char *text = db_path_to_string(pathp);
    const std::string s = text;
    zu_free(text, "db_path_to_string");
    return s;
}

// The output of one region: the run's single file, or a file of its own in the output folder.
Output *begin_region(Writer *w, const std::string &region, Output &own) {
    // The result points at w->single or at the caller's `own`, so `own` must live until end_region
    // has run.
    const bool binary = w->wopts->binary != 0;
    Output *out = &w->single;
    if (w->wopts->output_directory) {
        const std::string file = region_file(w->path, region);
        if (binary) {
            own.fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (own.fd < 0) {
                perror(file.c_str());
                zu_exit(1, "ERROR: Cannot open binary output file (%s) for writing\n", file.c_str());
            }
            write_binary_header(own.fd, "Zarvik generated STL FILE (Units=" + w->units + ") " + region);
        } else {
            own.fp = fopen(file.c_str(), "wb+");
            if (!own.fp) zu_exit(1, "Cannot open ASCII output file (%s) for writing\n", file.c_str());
        }
        out = &own;
    }
    // In a single ASCII file each region becomes its own solid block, one after another.
    if (!binary) fprintf(out->fp, "solid %s\n", region.c_str());
    return out;
}

void end_region(Writer *w, const std::string &region, Output *out, Output &own) {
    const bool binary = w->wopts->binary != 0;
    if (!binary) fprintf(out->fp, "endsolid %s\n", region.c_str());
    // Only a region's own file is finished here. The shared one stays open for the next region,
    // and its triangles are added in write_stl, so they aren't counted twice.
    if (out == &own) {
        if (binary) {
            // The gathered records have to go out first, because write_count moves the file
            // position back.
            flush(own);
            write_count(own.fd, own.triangles);
            close(own.fd);
        } else {
            fclose(own.fp);
        }
        w->total += own.triangles;
    }
}

void write_region(nmgregion *r, const db_full_path *pathp, const db_tree_state *tsp,
                  void *client_data) {
    auto *w = static_cast<Writer *>(client_data);
    const std::string region = path_string(pathp);
    // A loop that is not a triangle refuses the region before anything of it is written.
    model *m = r->m_p;
    // Works on the whole model that holds the region and changes it in place.
    nmg_triangulate_model(m, &rt_vlfree, tsp->ts_dist_tol);
    nmg_each_outward_edge_loop(r, [](const loopuse *lu) {
        int count = 0;
        for (const zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw) ++count;
        // Loops with fewer than three edges pass this check and are dropped by the second walk,
        // which writes only when it has counted three corners.
        if (count > 3) {
            zu_log("lu %p has %d vertices!\n", static_cast<const void *>(lu), count);
            zu_bomb("ERROR: LU is not a triangle");
        }
    });

    Output own;
    Output *out = begin_region(w, region, own);
    const double scale = w->opts->scale_factor;
    nmg_each_outward_edge_loop(r, [&](const loopuse *lu) {
        const faceuse *fu = lu->up.fu_p;
        // Remains zero when the face has no plane.
        double normal[3] = {0, 0, 0};
        if (fu->f_p && fu->f_p->g.plane_p) {
            const double *N = fu->f_p->g.plane_p->N;
            // A flipped face stores its plane the other way round, so the normal is negated to
            // point outward.
            const double sign = fu->f_p->flip ? -1.0 : 1.0;
            for (int k = 0; k < 3; ++k) normal[k] = sign * N[k];
        }
        double v[3][3];
        int count = 0;
        for (const zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd && count < 3; ep = ep->forw) {
            const double *c = reinterpret_cast<const edgeuse *>(ep)->vu_p->v_p->vg_p->coord;
            // Only corners are scaled; the normal is a direction and is written as it is.
            for (int k = 0; k < 3; ++k) v[count][k] = c[k] * scale;
            ++count;
        }
        if (count == 3) write_triangle(*out, normal, v);
    });
    end_region(w, region, out, own);
}

// A region of BoTs: their own triangles, each with the normal of its corners' winding.
void write_triangles(const gcv_triangles *t, const db_full_path *pathp, const db_tree_state *,
                     void *client_data) {
    auto *w = static_cast<Writer *>(client_data);
    const std::string region = path_string(pathp);
    Output own;
    Output *out = begin_region(w, region, own);
    const double scale = w->opts->scale_factor;
    for (size_t i = 0; i < t->num_faces; ++i) {
        // Corner c of face i is a vertex index, and each vertex takes three numbers: for i = 2, c
        // = 1 the index is faces[7], and if that is 5 the coordinates are vertices[15] to
        // vertices[17].
        double v[3][3];
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) v[c][k] = t->vertices[3 * t->faces[3 * i + c] + k] * scale;
        double normal[3];
        gcv_face_normal(v[0], v[1], v[2], normal);
        write_triangle(*out, normal, v);
    }
    end_region(w, region, out, own);
}

// Returns 1 if at least one triangle was written, and 0 if none was or the single file could not
// be opened.
int write_stl(gcv_context *context, const gcv_opts *opts, const void *options_data, const char *path) {
    Writer w;
    w.opts = opts;
    w.wopts = static_cast<const stl_write_options *>(options_data);
    w.path = path;
    const char *units = zu_units_string(opts->scale_factor);
    if (units) {
        w.units = units;
    } else {
        char buf[64];
        // Used when the scale matches no named unit; 0.5 gives "0.5 units per mm". The text
        // appears only in binary headers.
        snprintf(buf, sizeof(buf), "%g units per mm", opts->scale_factor);
        w.units = buf;
    }

    const bool binary = w.wopts->binary != 0;
    if (!w.wopts->output_directory) {
        if (binary) {
            w.single.fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (w.single.fd < 0) {
                perror("libconv");
                zu_log("cannot open binary output file (%s) for writing\n", path);
                return 0;
            }
            write_binary_header(w.single.fd, "Zarvik generated STL FILE (Units=" + w.units + ")");
        } else {
            w.single.fp = fopen(path, "wb+");
            if (!w.single.fp) {
                zu_log("cannot open ASCII output file (%s) for writing\n", path);
                return 0;
            }
        }
    }

    db_tree_state state;
    db_init_db_tree_state(&state, context->dbip);
    model *m = nmg_mm();
    state.ts_tess_tol = &opts->tessellation_tolerance;
    state.ts_dist_tol = &opts->calculational_tolerance;
    // The state gets the address of m, so if the model is replaced through it during the walk,
    // nmg_km below frees the current one.
    state.ts_m = &m;
    // Both region writers share the same Writer, so either kind of region goes to the same output
    // and total.
    gcv_region_end_data data = {write_region, &rt_vlfree, &w, write_triangles, opts};
    const bool mc = opts->tessellation_algorithm == GCV_TESS_MARCHING_CUBES;
    // The walk runs on one CPU: the callbacks append to the shared Writer without locks. Marching
    // cubes takes no leaf function, so its regions are handled entirely at region end.
    if (opts->num_objects)
        db_walk_tree(context->dbip, static_cast<int>(opts->num_objects),
                     const_cast<const char **>(opts->object_names), 1, &state, nullptr,
                     mc ? gcv_region_end_mc : gcv_region_end, mc ? nullptr : gcv_leaf_tess, &data);
    // Zero in folder mode, so the sum holds for both modes.
    w.total += w.single.triangles;
    zu_log("%zu triangles written\n", w.total);

    if (w.single.fd >= 0) {
        flush(w.single);
        write_count(w.single.fd, w.single.triangles);
        close(w.single.fd);
    }
    if (w.single.fp) fclose(w.single.fp);
    nmg_km(m);
    zu_avs_free(&state.ts_attrs);
    rt_vlist_cleanup();
    // A file without triangles is no export: the caller learns it from the result.
    return w.total ? 1 : 0;
}

}  // namespace

const gcv_filter gcv_conv_stl_write = {"STL Writer", GCV_FILTER_WRITE, kModelStl, nullptr,
                                       create_opts, free_opts, write_stl};

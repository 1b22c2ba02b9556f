// The DXF, STL (text and binary) and ACIS SAT writers of the mesh dump.

#include <fcntl.h>
#include <unistd.h>
#include <zu/log.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "bot_dump.h"

#ifndef BOT_VERSION_TEXT
// Used when the build defines no version text. The SAT header computes its string length from
// this, so text of another length needs no other change.
#define BOT_VERSION_TEXT "0"
#endif

namespace {

// Compared with the squared length minus one, not with the length itself.
constexpr double kUnitTol = 1.1920928955078125e-07;  // 2^-23
constexpr double kZeroLen = 2.220446049250313e-16;   // 2^-52

// Faces hold vertex numbers and vertices hold packed x, y, z, so two lookups lead to a corner.
// There is no range check: f must be below num_faces, k must be 0 to 2, and the stored index must
// be valid.
const fastf_t *corner(const rt_bot_internal *bot, size_t f, int k) {
    return &bot->vertices[3 * static_cast<size_t>(bot->faces[3 * f + k])];
}

// Opens a text output: the standard output stream when the run has no file, else the file.
FILE *open_text(bot_dump_state *d, const char *fname) {
    if (d->to_stdout) return stdout;
    return fopen(fname, "wb+");
}

// Little-endian IEEE single precision.
unsigned char *put_float(unsigned char *p, double v) {
    // Shifting the copied bits fixes the byte order whatever the host uses: 1.0 has the bits
    // 0x3F800000 and is written as 00 00 80 3F. The returned pointer is where the next value goes.
    const float f = static_cast<float>(v);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    p[0] = static_cast<unsigned char>(bits);
    p[1] = static_cast<unsigned char>(bits >> 8);
    p[2] = static_cast<unsigned char>(bits >> 16);
    p[3] = static_cast<unsigned char>(bits >> 24);
    return p + 4;
}

// write may accept only part of the buffer, so the loop advances by what was taken until nothing
// is left. An interrupted call is retried; any other error is printed and ends the loop, with no
// status for the caller.
void write_all(int fd, const unsigned char *buf, size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, buf, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            perror("write");
            return;
        }
        buf += w;
        n -= static_cast<size_t>(w);
    }
}

}  // namespace

// ---- Shared ----

void bot_dump_unitize(double v[3]) {
    const double q = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (std::fabs(q - 1) < kUnitTol) return;
    const double len = std::sqrt(q);
    if (len < kZeroLen) {
        v[0] = v[1] = v[2] = 0;
        return;
    }
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
}

// The normal is the cross product of the two edges leaving corner 0. For corners (0,0,0), (1,0,0),
// (0,1,0) it is (0,0,1). A triangle with no area gives a zero vector through bot_dump_unitize.
void bot_face_normal(const struct rt_bot_internal *bot, size_t f, double n[3]) {
    const fastf_t *p0 = corner(bot, f, 0), *p1 = corner(bot, f, 1), *p2 = corner(bot, f, 2);
    double a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = p1[k] - p0[k];
        b[k] = p2[k] - p0[k];
    }
    // Swapping the edges reverses the cross product, so a clockwise mesh gets (0,0,-1) for that
    // same triangle.
    if (bot->orientation == RT_BOT_CW) std::swap(a, b);
    n[0] = a[1] * b[2] - a[2] * b[1];
    n[1] = a[2] * b[0] - a[0] * b[2];
    n[2] = a[0] * b[1] - a[1] * b[0];
    bot_dump_unitize(n);
}

// ---- DXF ----

void dxf_write_header(FILE *fp, const char *objname, const char *dbfname) {
    if (dbfname)
        fprintf(
            fp,
            "0\nSECTION\n2\nHEADER\n999\n%s (BOT from %s)\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n",
            objname, dbfname);
    else
        fprintf(fp,
                "0\nSECTION\n2\nHEADER\n999\n%s (All Bots)\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n",
                objname);
}

int dxf_setup(struct bot_dump_state *d, const char *fname, const char *objname,
              const char *dbfname) {
    d->fp = open_text(d, fname);
    if (!d->fp) {
        // perror comes first because later calls could change errno.
        perror("dxf_setup");
        zu_vls_printf(d->gedp->ged_result, "Cannot open DXF ascii output file (%s) for writing\n",
                      fname);
        return 1;
    }
    dxf_write_header(d->fp, objname, dbfname);
    return 0;
}

void dxf_write_bot(struct bot_dump_state *d, struct rt_bot_internal *bot, FILE *fp,
                   const char *name) {
    const char *fmt =
        d->full_precision ? "%d\n%0.17f\n%d\n%0.17f\n%d\n%0.17f\n" : "%d\n%f\n%d\n%f\n%d\n%f\n";
    const double s = d->cfactor;
    for (size_t f = 0; f < bot->num_faces; ++f) {
        fprintf(fp, "0\n3DFACE\n8\n%s\n62\n7\n", name);
        // A 3DFACE has four corners, so a triangle repeats its last one. The codes for corner c
        // are 10+c, 20+c and 30+c, which makes 13, 23 and 33 carry the same point as 12, 22 and
        // 32.
        static const int kCorner[4] = {0, 1, 2, 2};
        for (int c = 0; c < 4; ++c) {
            const fastf_t *p = corner(bot, f, kCorner[c]);
            fprintf(fp, fmt, 10 + c, p[0] * s, 20 + c, p[1] * s, 30 + c, p[2] * s);
        }
    }
}

// Ends the section opened by dxf_write_header, so it must run once, after the last mesh. Does
// nothing when no stream is open.
void dxf_finish(struct bot_dump_state *d) {
    if (!d->fp) return;
    fprintf(d->fp, "0\nENDSEC\n0\nEOF\n");
    bot_dump_close_stream(d);
}

// ---- STL ----

int stl_setup(struct bot_dump_state *d, const char *fname) {
    if (!d->binary) {
        d->fp = open_text(d, fname);
        if (!d->fp) {
            perror("stl_setup fopen");
            zu_vls_printf(d->gedp->ged_result,
                          "Cannot open STL ascii output file (%s) for writing\n", fname);
            return 1;
        }
        return 0;
    }
    d->fd = open(fname, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (d->fd < 0) {
        perror("stl_setup open");
        zu_vls_printf(d->gedp->ged_result, "Cannot open STL binary output file (%s) for writing\n",
                      fname);
        return 1;
    }
    // 80 bytes of header text padded with zeros, then a 4-byte triangle count that stays 0 until
    // stl_finish fills it in.
    unsigned char header[84] = {0};
    std::memcpy(header, "Zarvik generated STL FILE", std::strlen("Zarvik generated STL FILE"));
    if (write(d->fd, header, sizeof(header)) != static_cast<ssize_t>(sizeof(header))) {
        perror("write");
        close(d->fd);
        // Marks the descriptor as closed, so the binary writer and stl_finish both return early.
        d->fd = -1;
        return 1;
    }
    return 0;
}

void stl_write_bot_text(struct bot_dump_state *d, struct rt_bot_internal *bot, FILE *fp,
                        const char *name) {
    const bool full = d->full_precision != 0;
    const double s = d->cfactor;
    // Every mesh becomes a separate named solid, so several can share one file. Vertices are
    // multiplied by cfactor; the normal is a direction and is not.
    fprintf(fp, "solid %s\n", name);
    for (size_t f = 0; f < bot->num_faces; ++f) {
        double n[3];
        bot_face_normal(bot, f, n);
        fprintf(fp, full ? "  facet normal %0.17f %0.17f %0.17f\n" : "  facet normal %f %f %f\n",
                n[0], n[1], n[2]);
        fprintf(fp, "    outer loop\n");
        for (int k = 0; k < 3; ++k) {
            const fastf_t *p = corner(bot, f, k);
            fprintf(fp, full ? "      vertex %0.17f %0.17f %0.17f\n" : "      vertex %f %f %f\n",
                    p[0] * s, p[1] * s, p[2] * s);
        }
        fprintf(fp, "    endloop\n");
        fprintf(fp, "  endfacet\n");
    }
    fprintf(fp, "endsolid %s\n", name);
}

// Appends the triangles of one mesh after whatever is already in the file. It does not update
// total_faces, so the caller must keep that equal to the number of records written across all
// meshes.
void stl_write_bot_binary(struct bot_dump_state *d, struct rt_bot_internal *bot, int fd) {
    if (fd < 0) return;
    const double s = d->cfactor;
    // Records go out in blocks of a few thousand.
    constexpr size_t kBlock = 4096;
    // A record is 50 bytes: 12 floats for the normal and three corners make 48, plus 2 attribute
    // bytes set to zero.
    std::vector<unsigned char> buf(50 * kBlock);
    size_t used = 0;
    for (size_t f = 0; f < bot->num_faces; ++f) {
        unsigned char *p = buf.data() + 50 * used;
        double n[3];
        bot_face_normal(bot, f, n);
        for (int k = 0; k < 3; ++k) p = put_float(p, n[k]);
        for (int c = 0; c < 3; ++c) {
            const fastf_t *v = corner(bot, f, c);
            for (int k = 0; k < 3; ++k) p = put_float(p, v[k] * s);
        }
        p[0] = p[1] = 0;
        // A full block is written and the buffer reused. With 5000 faces, one block of 4096 goes
        // out here and the remaining 904 after the loop.
        if (++used == kBlock) {
            write_all(fd, buf.data(), 50 * used);
            used = 0;
        }
    }
    if (used) write_all(fd, buf.data(), 50 * used);
}

void stl_finish(struct bot_dump_state *d) {
    if (!d->binary) {
        bot_dump_close_stream(d);
        return;
    }
    if (d->fd < 0) return;
    unsigned char count[4];
    // The count field is 32 bits wide and little-endian: 300 faces, 0x12C, are stored as 2C 01 00
    // 00. It sits at offset 80, directly after the header text.
    const uint32_t n = static_cast<uint32_t>(d->total_faces);
    for (int k = 0; k < 4; ++k) count[k] = static_cast<unsigned char>(n >> (8 * k));
    if (lseek(d->fd, 80, SEEK_SET) < 0 || write(d->fd, count, 4) != 4) perror("write");
    close(d->fd);
    // Makes a second call harmless, because the test above then returns at once.
    d->fd = -1;
}

// ---- SAT ----

int sat_setup(struct bot_dump_state *d, const char *fname) {
    d->fp = open_text(d, fname);
    if (!d->fp) {
        perror("sat_setup");
        zu_vls_printf(d->gedp->ged_result, "Cannot open SAT ascii output file (%s) for writing\n",
                      fname);
        return 1;
    }
    // Entity numbering starts at 0 for the file and continues over all meshes, so this must run
    // before the first sat_write_bot.
    d->curr_line_num = 0;
    // Built only to measure it; the fprintf below writes the same characters again, so the two
    // must stay in step. SAT strings are preceded by their length: with the fallback version text
    // this one is 18, and "ACIS 8.0 Unknown" is 16.
    const std::string product = std::string("Zarvik(") + BOT_VERSION_TEXT + ")-bot_dump";
    const time_t now = time(nullptr);
    char date[64];
    if (!ctime_r(&now, date)) std::strcpy(date, "Unknown\n");
    // ctime_r ends its text with a newline, which must not be counted in the length. That newline
    // also ends the header line, and one is added below only if it was absent.
    const size_t date_len = std::strcspn(date, "\n");
    fprintf(d->fp, "400 0 1 0\n");
    fprintf(d->fp, "%ld Zarvik(%s)-bot_dump 16 ACIS 8.0 Unknown %ld %s",
            static_cast<long>(product.size()), BOT_VERSION_TEXT, static_cast<long>(date_len), date);
    if (date_len == std::strlen(date)) fprintf(d->fp, "\n");
    fprintf(d->fp, "1 9.9999999999999995e-007 1e-010\n");
    return 0;
}

// Writes one mesh as a body, with every record number worked out in advance because records refer
// to later ones. With e = 0, 4 vertices and 4 faces: vertices start at 3, points at 7, coedges at
// 11, edges at 23, faces at 35, loops at 39, curves at 43 and planes at 55. The output order below
// must match these offsets, or the $ references point at the wrong records.
void sat_write_bot(struct bot_dump_state *d, struct rt_bot_internal *bot, FILE *fp) {
    const int nv = static_cast<int>(bot->num_vertices);
    const int nf = static_cast<int>(bot->num_faces);
    const int e = d->curr_line_num;
    const int dd = e + 3 + 2 * nv;
    const double s = d->cfactor;
    const bool full = d->full_precision != 0;
    d->curr_body_id = e;
    d->curr_lump_id = e + 1;
    d->curr_shell_id = e + 2;
    d->curr_face_id = dd + 6 * nf;
    d->curr_loop_id = dd + 7 * nf;

    fprintf(fp, "-%d body $-1 $%d $-1 $-1 #\n", e, e + 1);
    fprintf(fp, "-%d lump $-1 $-1 $%d $%d #\n", e + 1, e + 2, e);
    fprintf(fp, "-%d shell $-1 $-1 $-1 $%d $-1 $%d #\n", e + 2, dd + 6 * nf, e + 1);

    // The first edge, in face order, that starts at each vertex.
    std::vector<int> vertex_edge(static_cast<size_t>(nv), -1);
    // Going backwards lets earlier faces overwrite later ones, which leaves the first match. A
    // vertex used by no face keeps -1, the same value SAT uses for a null reference.
    for (int j = nf - 1; j >= 0; --j)
        for (int k = 2; k >= 0; --k)
            vertex_edge[static_cast<size_t>(bot->faces[3 * j + k])] = dd + 3 * nf + 3 * j + k;
    for (int i = 0; i < nv; ++i) {
        d->curr_edge_id = vertex_edge[static_cast<size_t>(i)];
        fprintf(fp, "-%d vertex $-1 $%d $%d #\n", e + 3 + i, vertex_edge[static_cast<size_t>(i)],
                e + 3 + nv + i);
    }
    for (int i = 0; i < nv; ++i) {
        const fastf_t *p = &bot->vertices[3 * i];
        fprintf(fp, full ? "-%d point $-1 %0.17f %0.17f %0.17f #\n" : "-%d point $-1 %f %f %f #\n",
                e + 3 + nv + i, p[0] * s, p[1] * s, p[2] * s);
    }
    if (nf == 0) {
        fprintf(fp, "-%d face $-1 $-1 $%d $%d $-1 $%d forward single #\n", dd, dd, e + 2, dd);
        d->curr_line_num = dd + 1;
        return;
    }
    // The three coedges of a triangle form a ring: for k = 2 the next is 0 and the previous is 1.
    // The partner reference names the coedge itself, because triangles do not share edges here;
    // each has three of its own.
    for (int j = 0; j < nf; ++j)
        for (int k = 0; k < 3; ++k)
            fprintf(fp, "-%d coedge $-1 $%d $%d $%d $%d forward $%d $-1 #\n", dd + 3 * j + k,
                    dd + 3 * j + (k + 1) % 3, dd + 3 * j + (k + 2) % 3, dd + 3 * j + k,
                    dd + 3 * nf + 3 * j + k, dd + 7 * nf + j);
    // Edge k runs from corner k to the next corner, wrapping from 2 to 0, and refers to its coedge
    // and its line.
    for (int j = 0; j < nf; ++j)
        for (int k = 0; k < 3; ++k)
            fprintf(fp, "-%d edge $-1 $%d $%d $%d $%d forward #\n", dd + 3 * nf + 3 * j + k,
                    e + 3 + bot->faces[3 * j + k], e + 3 + bot->faces[3 * j + (k + 1) % 3],
                    dd + 3 * j + k, dd + 8 * nf + 3 * j + k);
    // Faces form a linked list: the shell refers to the first, each names its successor, and the
    // last ends with $-1.
    for (int j = 0; j < nf; ++j) {
        if (j + 1 < nf)
            fprintf(fp, "-%d face $-1 $%d $%d $%d $-1 $%d forward single #\n", dd + 6 * nf + j,
                    dd + 6 * nf + j + 1, dd + 7 * nf + j, e + 2, dd + 11 * nf + j);
        else
            fprintf(fp, "-%d face $-1 $-1 $%d $%d $-1 $%d forward single #\n", dd + 6 * nf + j,
                    dd + 7 * nf + j, e + 2, dd + 11 * nf + j);
    }
    // Each face has a single loop, entered at the triangle's first coedge.
    for (int j = 0; j < nf; ++j)
        fprintf(fp, "-%d loop $-1 $-1 $%d $%d #\n", dd + 7 * nf + j, dd + 3 * j, dd + 6 * nf + j);
    for (int j = 0; j < nf; ++j) {
        for (int k = 0; k < 3; ++k) {
            const fastf_t *a = corner(bot, static_cast<size_t>(j), k);
            const fastf_t *b = corner(bot, static_cast<size_t>(j), (k + 1) % 3);
            double dir[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            // The line is given by a scaled start point and a unit direction, so the direction is
            // taken from the unscaled corners.
            bot_dump_unitize(dir);
            fprintf(fp,
                    full
                        ? "-%d straight-curve $-1 %0.17f %0.17f %0.17f %0.17f %0.17f %0.17f I I #\n"
                        : "-%d straight-curve $-1 %f %f %f %f %f %f I I #\n",
                    dd + 8 * nf + 3 * j + k, a[0] * s, a[1] * s, a[2] * s, dir[0], dir[1], dir[2]);
        }
    }
    // Each triangle lies on its own plane, described by corner 0, the face normal and a unit
    // vector along the first edge as the u direction.
    for (int j = 0; j < nf; ++j) {
        const fastf_t *a = corner(bot, static_cast<size_t>(j), 0);
        const fastf_t *b = corner(bot, static_cast<size_t>(j), 1);
        double n[3];
        bot_face_normal(bot, static_cast<size_t>(j), n);
        double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        bot_dump_unitize(u);
        fprintf(
            fp,
            full ? "-%d plane-surface $-1 %0.17f %0.17f %0.17f %0.17f %0.17f %0.17f %0.17f %0.17f "
                   "%0.17f forward_v I I I I #\n"
                 : "-%d plane-surface $-1 %f %f %f %f %f %f %f %f %f forward_v I I I I #\n",
            dd + 11 * nf + j, a[0] * s, a[1] * s, a[2] * s, n[0], n[1], n[2], u[0], u[1], u[2]);
    }
    // The first free number after this mesh, where the next one starts; 59 in the example of 4
    // vertices and 4 faces.
    d->curr_line_num = dd + 12 * nf;
}

// The end marker belongs to the whole file, so this runs after the last mesh and not after each
// one.
void sat_finish(struct bot_dump_state *d) {
    if (!d->fp) return;
    fprintf(d->fp, "End-of-ACIS-data\n");
    bot_dump_close_stream(d);
}

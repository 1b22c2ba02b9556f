#pragma once
// Private layout tables of the NMG external form, shared by its writer and its reader.

#include <stdint.h>
#include <topomesh/nmg.h>
#include <zu/external.h>

namespace nmgio {

constexpr int kNumKinds = 26;       // kinds 0 to 20 are records, 21 to 24 unused, 25 double arrays
constexpr int kArrayKind = 25;      // double array, "Nfar"
constexpr int kV5HeaderSize = 108;  // version word and 26 counts
constexpr int kV4HeaderSize = 128;  // one granule
constexpr int kGranule = 128;
constexpr int kFormVersion = 1;
constexpr uint32_t kArrayDiskMagic = 0x4e666172u;  // "Nfar"

// Bytes of one record of each kind (0 for the unused kinds and for the double arrays, which carry
// their own length).
constexpr int kKindSize[kNumKinds] = {16, 28, 52, 48, 52, 40, 24, 44, 52, 40, 12, 52, 52,
                                      12, 60, 36, 24, 28, 28, 16, 28, 0,  0,  0,  0,  0};

// Four-character disk magic of each record kind.
constexpr char kDiskMagic[NMG_N_KINDS][5] = {
    "Nmod", "Nreg", "Nr_a", "Nshl", "Ns_a", "Nfu ", "Nfac", "Nfgp", "Nfgs", "Nlu ", "Nlop",
    "Nl_g", "Neu ", "Nedg", "Negl", "Negc", "Nvu ", "Nvua", "Nvac", "Nvrt", "Nv_g"};

// In-memory magic of each record kind.
constexpr uint32_t kMemMagic[NMG_N_KINDS] = {NMG_MODEL_MAGIC,
                                             NMG_REGION_MAGIC,
                                             NMG_REGION_A_MAGIC,
                                             NMG_SHELL_MAGIC,
                                             NMG_SHELL_A_MAGIC,
                                             NMG_FACEUSE_MAGIC,
                                             NMG_FACE_MAGIC,
                                             NMG_FACE_G_PLANE_MAGIC,
                                             NMG_FACE_G_SNURB_MAGIC,
                                             NMG_LOOPUSE_MAGIC,
                                             NMG_LOOP_MAGIC,
                                             NMG_LOOP_A_MAGIC,
                                             NMG_EDGEUSE_MAGIC,
                                             NMG_EDGE_MAGIC,
                                             NMG_EDGE_G_LSEG_MAGIC,
                                             NMG_EDGE_G_CNURB_MAGIC,
                                             NMG_VERTEXUSE_MAGIC,
                                             NMG_VERTEXUSE_A_PLANE_MAGIC,
                                             NMG_VERTEXUSE_A_CNURB_MAGIC,
                                             NMG_VERTEX_MAGIC,
                                             NMG_VERTEX_G_MAGIC};

// Record type names, for messages.
constexpr const char *kKindName[NMG_N_KINDS] = {"model",
                                                "nmgregion",
                                                "region_a",
                                                "shell",
                                                "shell_a",
                                                "faceuse",
                                                "face",
                                                "face_g_plane",
                                                "face_g_snurb",
                                                "loopuse",
                                                "loop",
                                                "loop_a",
                                                "edgeuse",
                                                "edge",
                                                "edge_g_lseg",
                                                "edge_g_cnurb",
                                                "vertexuse",
                                                "vertexuse_a_plane",
                                                "vertexuse_a_cnurb",
                                                "vertex",
                                                "vertex_g"};

// One entry per structure index (writer) or per subscript (reader).
struct Ecnt {
    int64_t disk_subscript;  // writer: subscript in the form; reader: index of the record made
    int64_t kind_position;   // position among the records of its kind
    int kind;                // -1 for no structure, 25 for a double array
    int64_t byte_offset;     // double array: offset from the start of the records
    int64_t n_values;        // reader, double array: its number of values
};

// The disk magic of a kind as a big-endian word.
inline uint32_t disk_magic_word(int kind) {
    const char *s = kDiskMagic[kind];
    return ((uint32_t)(unsigned char)s[0] << 24) | ((uint32_t)(unsigned char)s[1] << 16) |
           ((uint32_t)(unsigned char)s[2] << 8) | (uint32_t)(unsigned char)s[3];
}

// Values in a double array of `count` points of layout pt_type (count itself for pt_type 0).
inline int64_t array_values(int64_t count, int pt_type) {
    return pt_type ? count * (int64_t)((uint32_t)pt_type >> 5) : count;
}

inline void put32(unsigned char *p, int64_t v) {
    zu_plong(p, (uint32_t)(int32_t)v);
}
inline int32_t get32(const unsigned char *p) {
    return (int32_t)zu_glong(p);
}

}  // namespace nmgio

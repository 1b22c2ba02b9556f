// Finding rows of OBJ: by the first bytes of a v4 record, and by a type label.

#include <string.h>
#include <tracer/functab.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/str.h>

namespace {

// Primitive ids of the solid-type byte of an 'S' record; types without an entry give ID_NULL.
constexpr int kSolidTypeCount = 38;
constexpr int kSolidTypeIds[kSolidTypeCount] = {
    0,      0,      0,      0,      0,      0,       0,      0,       0, 0, 0, 0,       0,
    0,      0,      0,      ID_TOR, 0,      ID_TGC,  ID_ELL, ID_ARB8, 0, 0, 0, ID_HALF, 0,
    ID_RPC, ID_RHC, ID_EPA, ID_EHY, ID_ETO, ID_GRIP, 0,      0,       0, 0, 0, 0,
};

// v4 records keep a 16-byte name at byte 2 and, in string solids, a 16-byte type at byte 18.
constexpr size_t kV4NameOffset = 2;
constexpr size_t kV4StringTypeOffset = 18;
constexpr size_t kV4NameLength = 16;

// Copies at most 16 bytes of the record from `offset` into `out` (NUL-terminated); bytes past
// the end of the record read as NUL.
void v4_field(char out[kV4NameLength + 1], const zu_external *ep, size_t offset) {
    size_t n = 0;
    while (n < kV4NameLength && offset + n < ep->ext_nbytes && ep->ext_buf[offset + n] != 0) {
        out[n] = (char)ep->ext_buf[offset + n];
        n++;
    }
    out[n] = '\0';
}

int id_of_string_solid(const zu_external *ep) {
    char type[kV4NameLength + 1];
    v4_field(type, ep, kV4StringTypeOffset);
    static const struct {
        const char *word;
        int id;
    } kStringSolids[] = {
        {"ebm", ID_EBM}, {"vol", ID_VOL}, {"hf", ID_HF}, {"dsp", ID_DSP}, {"submodel", ID_SUBMODEL},
    };
    for (const auto &s : kStringSolids) {
        if (strcmp(type, s.word) == 0) return s.id;
    }
    char name[kV4NameLength + 1];
    v4_field(name, ep, kV4NameOffset);
    zu_log("rt_id_solid(%s):  String solid type '%s' unknown\n", name, type);
    return ID_NULL;
}

}  // namespace

extern "C" int rt_id_solid(const struct zu_external *ep) {
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");

    // A record too short to hold a byte reads as NUL bytes rather than past its buffer.
    int first = ep->ext_nbytes > 0 && ep->ext_buf ? ep->ext_buf[0] : 0;
    switch (first) {
        case 'A':
            return ID_ARS;
        case 'N':
            return ID_NMG;
        case 'P':
            return ID_POLY;
        case 'S': {
            int type = ep->ext_nbytes > 1 ? ep->ext_buf[1] : 0;
            return (type >= 0 && type < kSolidTypeCount) ? kSolidTypeIds[type] : ID_NULL;
        }
        case 'T':
            return ID_SCRIPT;
        case 'a':
            return ID_ANNOT;
        case 'b':
            return ID_BSPLINE;
        case 'c':
            return ID_CLINE;
        case 'd':
            return ID_SKETCH;
        case 'e':
            return ID_EXTRUDE;
        case 'n':
            return ID_ARBN;
        case 'p':
            return ID_PARTICLE;
        case 's':
            return id_of_string_solid(ep);
        case 't':
            return ID_BOT;
        case 'w':
            return ID_PIPE;
        default:
            break;
    }
    zu_log("rt_id_solid:  u_id=x%x unknown\n", first);
    return ID_NULL;
}

extern "C" const struct rt_functab *rt_get_functab_by_label(const char *label) {
    for (const struct rt_functab *ftp = OBJ; ftp->ft_magic != 0; ftp++) {
        if (zu_strncmp(label, ftp->ft_label, 8) == 0) return ftp;
    }
    return nullptr;
}

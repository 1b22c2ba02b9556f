// Sizes of stored objects and of their trees, found from the stored bytes alone: combination
// bodies and the primitives that name another object are decoded in place.

#include <string.h>
#include <time.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/size.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// State bits of a working record.
constexpr int kSized = 0x1;
// Set together with attr_len, which stays zero for an entry that could not be decoded.
constexpr int kAttrKnown = 0x2;
constexpr int kChildrenKnown = 0x4;
// Set once the requested object is known to reach an entry. The sweep in db5_size passes over
// records without this bit, so unrelated objects are never read.
constexpr int kQueued = 0x8;

// Offsets of the object names inside the bodies of the primitives that refer to one.
constexpr size_t kDspDatasrcOffset = 138;
constexpr size_t kDspNameOffset = 140;
constexpr size_t kExtrudeSketchOffset = 100;
constexpr size_t kRevolveSketchOffset = 80;

// Each label is handed over both where a block is allocated and where it is freed, so the two
// calls have to keep naming the same constant.
const char kRecLabel[] = "db5_size records";
const char kChildrenLabel[] = "db5_size children";
const char kBufLabel[] = "db5_size buffer";

// Records come zero-filled, so no state bit is set and children is null at the start. attr_len can
// be relied on after kAttrKnown, children and nchildren after kChildrenKnown, and the totals after
// kSized. distinct and distinct_attrs are filled for entries without children only; for others
// db5_size works the distinct sum out by a separate walk.
struct SizeRec {
    int state;
    size_t d_len;
    size_t attr_len;
    size_t distinct;
    size_t distinct_attrs;
    size_t instanced;
    size_t instanced_attrs;
    size_t own_attrs;
    struct directory **children;  // null-terminated; null until known
    size_t nchildren;
};

using RecMap = std::unordered_map<struct directory *, SizeRec *>;

// Decides whether db5_size has a tree to walk or can answer from the one object. The three
// primitives are included because their bodies can name another object, which then counts as their
// child.
bool is_tree_kind(const struct directory *dp) {
    if (dp->d_flags & RT_DIR_COMB) return true;
    return dp->d_minor_type == ID_DSP || dp->d_minor_type == ID_EXTRUDE ||
           dp->d_minor_type == ID_REVOLVE;
}

// Reads an entry's bytes into buf (zero-filled when they cannot be read).
void read_object(struct db_i *dbip, struct directory *dp, unsigned char *buf) {
    // A zero-length entry leaves buf untouched, possibly still holding an earlier object. That
    // does no harm because decode returns false for length zero before looking at the bytes.
    if (dp->d_len == 0) return;
    if (dp->d_flags & RT_DIR_INMEM) {
        if (dp->d_un.ptr)
            memcpy(buf, dp->d_un.ptr, dp->d_len);
        else
            memset(buf, 0, dp->d_len);
        return;
    }
    // The address test comes first so that the phony address, which is no place in the file, does
    // not reach db_read.
    if (dp->d_addr == RT_DIR_PHONY_ADDR || db_read(dbip, buf, dp->d_len, dp->d_addr) < 0)
        memset(buf, 0, dp->d_len);
}

bool decode(struct db5_raw_internal *raw, const unsigned char *buf, size_t len) {
    // raw is cleared and stamped even when decoding then fails. The decoded parts are used in
    // place, so buf has to keep the same object for as long as raw is read.
    memset(raw, 0, sizeof(*raw));
    raw->magic = DB5_RAW_INTERNAL_MAGIC;
    if (len == 0) return false;
    return db5_get_raw_internal_ptr_len(raw, buf, len) != NULL;
}

// The NUL-terminated name at body offset `off`, or null when it does not end inside the body.
const char *body_name(const struct zu_external *body, size_t off) {
    // The offset is compared with the length first because ext_nbytes - off is unsigned and would
    // wrap round to a huge search length for an offset past the end.
    if (!body->ext_buf || off >= body->ext_nbytes) return NULL;
    const char *p = (const char *)body->ext_buf + off;
    if (!memchr(p, '\0', body->ext_nbytes - off)) return NULL;
    return p;
}

void add_child(const struct db_i *dbip, const RecMap &recs, const char *name,
               std::vector<struct directory *> *out) {
    // A name without an entry adds nothing. A name met twice is added twice, which the instanced
    // totals depend on. The test against recs also lets db5_size index the map by child without
    // creating a null record.
    struct directory *cdp = db_lookup(dbip, name, 0);
    // Hidden entries have no working record and are never sized as children.
    if (cdp && recs.count(cdp)) out->push_back(cdp);
}

// Walks one leaf of a combination's leaf table; false when it does not fit the table.
bool next_leaf(const unsigned char **leafp, const unsigned char *leafp_end, size_t wlen,
               const char **name) {
    // A leaf is a NUL-terminated name followed by wlen bytes that are stepped over unread. With
    // wlen 1, a two-letter name moves the cursor by 2 + 1 + 1 = 4 bytes. The cursor and the name
    // are written only on success.
    const unsigned char *p = *leafp;
    if (p >= leafp_end) return false;
    const void *nul = memchr(p, '\0', (size_t)(leafp_end - p));
    if (!nul) return false;
    const unsigned char *after = (const unsigned char *)nul + 1;
    if ((size_t)(leafp_end - after) < wlen) return false;
    *name = (const char *)p;
    *leafp = after + wlen;
    return true;
}

// Members of a stored combination body; false when the body does not hold what its counts say.
bool comb_children(const struct db_i *dbip, const RecMap &recs, const struct zu_external *body,
                   std::vector<struct directory *> *out) {
    const unsigned char *cp = body->ext_buf;
    size_t len = body->ext_buf ? body->ext_nbytes : 0;
    // An empty body is a combination without members, not an error, so it returns true and leaves
    // the list empty.
    if (len < 1) return len == 0;
    int wcode = cp[0];
    if (wcode > DB5HDR_WIDTHCODE_64BIT) return false;
    size_t wlen = (size_t)DB5_ENC_LEN(wcode);
    // The header is one width byte and five lengths, 41 bytes when lengths are 8 bytes wide. This
    // check has to precede the decoding loop, which reads all five without looking at len.
    if (len < 1 + 5 * wlen) return false;
    size_t counts[5];
    const unsigned char *p = cp + 1;
    for (size_t &c : counts) p += db5_decode_length(&c, p, wcode);
    // The fifth count is decoded only so that p ends up past the header.
    size_t nmat = counts[0], nleaf = counts[1], leafbytes = counts[2], exprlen = counts[3];

    size_t remain = len - (size_t)(p - cp);
    // Dividing instead of multiplying keeps a huge count from overflowing nmat * 128. With 300
    // bytes left, 300 / 128 is 2, so a count of 3 is refused. remain is then reduced section by
    // section, so each later length is checked against what is really left.
    if (nmat > remain / 128) return false;
    remain -= nmat * 128;
    p += nmat * 128;
    if (leafbytes > remain) return false;
    remain -= leafbytes;
    if (exprlen > remain) return false;
    const unsigned char *leafp = p;
    const unsigned char *leafp_end = p + leafbytes;
    const unsigned char *exprp = leafp_end;

    std::vector<const char *> names;
    const char *name = NULL;
    // With an expression, each byte equal to 1 takes the next leaf, and the leaf table must be
    // used up exactly. Without one, nleaf tells how many leaves to read; a count that is too large
    // ends at the first leaf next_leaf cannot find.
    if (exprlen > 0) {
        for (size_t i = 0; i < exprlen; i++) {
            if (exprp[i] != 1) continue;
            if (!next_leaf(&leafp, leafp_end, wlen, &name)) return false;
            names.push_back(name);
        }
        if (leafp != leafp_end) return false;
    } else {
        for (size_t i = 0; i < nleaf; i++) {
            if (!next_leaf(&leafp, leafp_end, wlen, &name)) return false;
            names.push_back(name);
        }
    }
    // Lookups wait until every name has been read, so a body that fails halfway contributes no
    // children at all. The names point into the body and are not copies.
    for (const char *n : names) add_child(dbip, recs, n, out);
    return true;
}

// The children of one decoded object.
void find_children(struct db_i *dbip, struct directory *dp, const RecMap &recs,
                   const struct db5_raw_internal *raw, bool decoded,
                   std::vector<struct directory *> *out) {
    if (!decoded) return;
    const struct zu_external *body = &raw->body;
    if (dp->d_flags & RT_DIR_COMB) {
        if (!comb_children(dbip, recs, body, out)) {
            out->clear();
            zu_log(
                "db5_size: %s: combination body does not hold what its counts say, "
                "taken as having no members\n",
                dp->d_namep);
        }
        return;
    }
    const char *name = NULL;
    switch (dp->d_minor_type) {
        case ID_DSP: {
            // This only guarantees that the source byte can be read. A body of 139 bytes passes,
            // and if its source is 'o' body_name then refuses the name, since offset 140 lies
            // outside.
            if (!body->ext_buf || body->ext_nbytes <= kDspDatasrcOffset) {
                zu_log("db5_size: %s: displacement-map body too short\n", dp->d_namep);
                return;
            }
            char src = (char)body->ext_buf[kDspDatasrcOffset];
            if (src == 'o') {
                name = body_name(body, kDspNameOffset);
                if (!name) zu_log("db5_size: %s: object name outside the body\n", dp->d_namep);
            } else if (src != '4' && src != 'f') {
                zu_log("%s: invalid DSP datasrc: '%c'\n", dp->d_namep, src);
            }
            break;
        }
        case ID_EXTRUDE:
            name = body_name(body, kExtrudeSketchOffset);
            if (!name) zu_log("db5_size: %s: sketch name outside the body\n", dp->d_namep);
            break;
        case ID_REVOLVE:
            name = body_name(body, kRevolveSketchOffset);
            if (!name) zu_log("db5_size: %s: sketch name outside the body\n", dp->d_namep);
            break;
        default:
            break;
    }
    if (name) add_child(dbip, recs, name, out);
}

double now_seconds() {
    // The monotonic clock keeps the reported duration unaffected by changes to the system time.
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

size_t object_only_size(struct db_i *dbip, struct directory *dp, int flags) {
    size_t size = dp->d_len;
    if (!(flags & DB5_SIZE_WITH_ATTRS)) return size;
    struct zu_external ext;
    // When the object cannot be fetched or decoded, the stored length alone is returned.
    if (db_get_external(&ext, dp, dbip) < 0) return size;
    struct db5_raw_internal raw;
    if (decode(&raw, ext.ext_buf, ext.ext_nbytes)) size += raw.attributes.ext_nbytes;
    zu_free_external(&ext);
    return size;
}

}  // namespace

extern "C" size_t db5_size(struct db_i *dbip, struct directory *dp, int flags) {
    if (!dbip || !dp) return 0;
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    // DB5_SIZE_OBJECT_ONLY wins over both tree flags, and asking for neither tree flag has the
    // same effect.
    if ((flags & DB5_SIZE_OBJECT_ONLY) ||
        !(flags & (DB5_SIZE_TREE_DISTINCT | DB5_SIZE_TREE_INSTANCED)) || !is_tree_kind(dp)) {
        return object_only_size(dbip, dp, flags);
    }
    double start = now_seconds();

    // Working records for every visible entry (and the requested one).
    std::vector<struct directory *> entries;
    size_t largest = 0;
    for (int i = 0; i < RT_DBNHASH; i++) {
        for (struct directory *e = db_dirptr(dbip, i); e; e = e->d_next) {
            // The requested object is kept even when hidden, because its own record is needed
            // below.
            if ((e->d_flags & RT_DIR_HIDDEN) && e != dp) continue;
            entries.push_back(e);
            if (e->d_len > largest) largest = e->d_len;
        }
    }
    SizeRec *recs_mem =
        (SizeRec *)zu_calloc(entries.size() ? entries.size() : 1, sizeof(SizeRec), kRecLabel);
    // One buffer serves every read, so it is made as long as the longest entry. Whatever was
    // decoded from it is good only until the next read_object.
    unsigned char *buf = (unsigned char *)zu_malloc(largest ? largest : 1, kBufLabel);
    RecMap recs;
    recs.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); i++) {
        // recs_mem[i] and entries[i] describe the same entry throughout; recs gives the same
        // record when only the directory pointer is at hand.
        recs_mem[i].d_len = entries[i]->d_len;
        recs[entries[i]] = &recs_mem[i];
    }
    // An entry that is not linked into the directory's chains has no record, so it is answered as
    // a single object.
    if (!recs.count(dp)) {
        zu_free(buf, kBufLabel);
        zu_free(recs_mem, kRecLabel);
        return object_only_size(dbip, dp, flags);
    }
    recs[dp]->state |= kQueued;

    std::vector<struct directory *> kids;
    bool progress = true;
    // Repeated sweeps take the place of recursion. For A over B over C, stored in that order, the
    // first sweep queues B and C and sizes C, the second sizes B, the third sizes A and the fourth
    // changes nothing and ends the loop. A cycle also ends it, because entries waiting on each
    // other make no progress.
    while (progress) {
        progress = false;
        for (size_t i = 0; i < entries.size(); i++) {
            struct directory *e = entries[i];
            SizeRec *r = &recs_mem[i];
            if (!(r->state & kQueued) || (r->state & kSized)) continue;

            struct db5_raw_internal raw;
            bool decoded = false;
            bool read_now = false;
            if (!(r->state & kAttrKnown)) {
                read_object(dbip, e, buf);
                read_now = true;
                decoded = decode(&raw, buf, e->d_len);
                r->attr_len = decoded ? raw.attributes.ext_nbytes : 0;
                r->state |= kAttrKnown;
            }
            if (!(r->state & kChildrenKnown)) {
                if (!read_now) {
                    read_object(dbip, e, buf);
                    decoded = decode(&raw, buf, e->d_len);
                }
                kids.clear();
                find_children(dbip, e, recs, &raw, decoded, &kids);
                r->nchildren = kids.size();
                r->children = (struct directory **)zu_calloc(
                    kids.size() + 1, sizeof(struct directory *), kChildrenLabel);
                for (size_t k = 0; k < kids.size(); k++) r->children[k] = kids[k];
                r->state |= kChildrenKnown;
            }

            // Children are queued even after one is found unsized, so the whole next level is
            // ready for the coming sweep.
            bool all_sized = true;
            for (size_t k = 0; k < r->nchildren; k++) {
                SizeRec *c = recs[r->children[k]];
                if (!(c->state & kQueued)) {
                    c->state |= kQueued;
                    progress = true;
                }
                if (!(c->state & kSized)) all_sized = false;
            }
            if (!all_sized) continue;
            r->own_attrs = r->attr_len + r->d_len;
            if (r->nchildren == 0) {
                r->distinct = r->instanced = r->d_len;
                r->distinct_attrs = r->instanced_attrs = r->own_attrs;
            } else {
                r->instanced = r->d_len;
                r->instanced_attrs = r->own_attrs;
                for (size_t k = 0; k < r->nchildren; k++) {
                    SizeRec *c = recs[r->children[k]];
                    // A child used twice is added twice: a 100-byte parent naming a 50-byte object
                    // two times comes to 200 instanced, but 150 distinct.
                    r->instanced += c->instanced;
                    r->instanced_attrs += c->instanced_attrs;
                }
            }
            r->state |= kSized;
            progress = true;
        }
    }
    zu_log("processing time: %f\n", now_seconds() - start);

    SizeRec *top = recs[dp];
    size_t result = 0;
    // The distinct total takes precedence when both tree flags are given.
    if (flags & DB5_SIZE_TREE_DISTINCT) {
        if (top->nchildren == 0) {
            result = (flags & DB5_SIZE_WITH_ATTRS) ? top->distinct_attrs : top->distinct;
        } else {
            // Each entry reachable from the top counted once.
            size_t sum = 0, sum_attrs = 0;
            std::unordered_set<struct directory *> seen;
            std::vector<struct directory *> queue;
            queue.push_back(dp);
            seen.insert(dp);
            // The queue grows while it is walked, hence the index instead of an iterator. Each
            // entry reachable from the top already has its child list, because the sweeps go on
            // until no newly queued entry is left unread.
            for (size_t qi = 0; qi < queue.size(); qi++) {
                SizeRec *r = recs[queue[qi]];
                sum += r->d_len;
                sum_attrs += r->attr_len + r->d_len;
                for (size_t k = 0; k < r->nchildren; k++) {
                    if (seen.insert(r->children[k]).second) queue.push_back(r->children[k]);
                }
            }
            result = (flags & DB5_SIZE_WITH_ATTRS) ? sum_attrs : sum;
        }
    } else {
        result = (flags & DB5_SIZE_WITH_ATTRS) ? top->instanced_attrs : top->instanced;
    }

    // The child lists go first, as the pointers to them live in recs_mem.
    for (size_t i = 0; i < entries.size(); i++) zu_free(recs_mem[i].children, kChildrenLabel);
    zu_free(recs_mem, kRecLabel);
    zu_free(buf, kBufLabel);
    return result;
}

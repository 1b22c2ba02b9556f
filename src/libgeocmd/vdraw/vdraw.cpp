// vdraw: named vector curves built command by command, edited by position and shown as
// display-list pseudo-objects (_VDRW<name>).

#include <geocmd/display_list.h>
#include <tracer/db.h>
#include <tracer/plot.h>
#include <zn/encdec.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/cmd.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>
#include <zv/vlist.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ged_checks_private.h"
#include "ged_display_cmds_private.h"
#include "ged_private.h"

namespace {

// Number of slots in one chunk. A curve is a chain of chunks, and a position in the curve becomes
// a slot by subtracting the counts of the chunks before it: with a full first chunk, position
// kChunk + 2 is slot 2 of the second.
constexpr size_t kChunk = ZV_VLIST_CHUNK;
constexpr size_t kNameSize = 31;  // copies and comparisons: 30 characters and a terminator
const char *kUsage = "write|insert|delete|read|send|params|open|vlist [args]";

struct ged_drawable *gdp_of(struct ged *gedp) {
    return gedp->i->ged_gdp;
}
// The curve that the editing subcommands work on, null when none is open. vd_open sets it and
// vd_vlist moves it when that curve is deleted, so the handlers test it before they touch a chain.
struct vd_curve *current(struct ged *gedp) {
    return gdp_of(gedp)->gd_currVHead;
}

// The chain is a ring through the head vdc_vhd, so a link that leads back to the head means there
// is no chunk. These four steppers turn that into null, which lets callers use plain loops. The
// cast holds only while the link l is the first member of zv_vlist.
struct zv_vlist *first_chunk(struct vd_curve *c) {
    return c->vdc_vhd.forw == &c->vdc_vhd ? nullptr
                                          : reinterpret_cast<struct zv_vlist *>(c->vdc_vhd.forw);
}
struct zv_vlist *last_chunk(struct vd_curve *c) {
    return c->vdc_vhd.back == &c->vdc_vhd ? nullptr
                                          : reinterpret_cast<struct zv_vlist *>(c->vdc_vhd.back);
}
struct zv_vlist *next_chunk(struct vd_curve *c, struct zv_vlist *vp) {
    return vp->l.forw == &c->vdc_vhd ? nullptr : reinterpret_cast<struct zv_vlist *>(vp->l.forw);
}
struct zv_vlist *prev_chunk(struct vd_curve *c, struct zv_vlist *vp) {
    return vp->l.back == &c->vdc_vhd ? nullptr : reinterpret_cast<struct zv_vlist *>(vp->l.back);
}

// A new empty chunk at the end of the curve's chain, from the free list when it has one.
struct zv_vlist *new_chunk(struct vd_curve *c) {
    struct zu_list *fl = &rt_vlfree;
    struct zv_vlist *vp;
    // The forward link is tested before the emptiness macro because a list head that has not been
    // set up yet may hold null links.
    if (fl->forw && !ZU_LIST_IS_EMPTY(fl)) {
        vp = reinterpret_cast<struct zv_vlist *>(fl->forw);
        zu_list_dequeue(&vp->l);
    } else {
        vp = static_cast<struct zv_vlist *>(zu_calloc(1, sizeof(struct zv_vlist), "vd_vlist"));
        vp->l.magic = ZV_VLIST_MAGIC;
    }
    // A chunk from the free list still carries the count of its former curve, so the count is
    // reset here. Old commands and points stay in the slots but are out of reach, since readers
    // stop at nused.
    vp->nused = 0;
    // A chain whose links do not meet cannot take the chunk.
    ZU_ASSERT(c->vdc_vhd.back && c->vdc_vhd.back->forw == &c->vdc_vhd);
    zu_list_insert(&c->vdc_vhd, &vp->l);
    return vp;
}

// The chunk holding index i (reduced to the chunk's own index); null when the walk passed the
// end of the chain.
struct zv_vlist *walk_to(struct vd_curve *c, unsigned long &i) {
    struct zv_vlist *vp = first_chunk(c);
    while (vp && i >= kChunk) {
        // An empty chunk cannot reduce the index, so the walk stops here with i still at kChunk or
        // more. Callers compare i with nused afterwards, and that comparison turns this case into
        // an out-of-range error.
        if (vp->nused == 0) break;
        i -= vp->nused;
        vp = next_chunk(c, vp);
    }
    // The index may still exceed the chunk's count. With a single full chunk and i equal to
    // kChunk, the walk returns null with i at 0, which is how write and insert recognise the place
    // just past the end.
    return vp;
}

// Adds up the counts in use, so chunks emptied by a delete stay in the chain without adding to the
// length.
size_t curve_length(struct vd_curve *c) {
    size_t n = 0;
    for (struct zv_vlist *vp = first_chunk(c); vp; vp = next_chunk(c, vp)) n += vp->nused;
    return n;
}

// Moves the chunks to the shared free list instead of releasing their memory; new_chunk takes them
// from there again. Each link leaves the curve's ring before it joins the other, because a link
// can be in one ring at a time.
void free_chunks(struct vd_curve *c) {
    while (!ZU_LIST_IS_EMPTY(&c->vdc_vhd)) {
        struct zu_list *l = c->vdc_vhd.forw;
        zu_list_dequeue(l);
        zu_list_insert(&rt_vlfree, l);
    }
}

// Walks the ring of curves until it is back at the head. The cast from link to curve relies on l
// being the first member of vd_curve, so that member must not be moved.
struct vd_curve *find_curve(struct ged *gedp, const char *name) {
    struct zu_list *hd = gdp_of(gedp)->gd_headVDraw;
    for (struct zu_list *l = hd->forw; l != hd; l = l->forw) {
        auto *c = reinterpret_cast<struct vd_curve *>(l);
        if (zu_strncmp(c->vdc_name, name, kNameSize) == 0) return c;
    }
    return nullptr;
}

int sub_usage(struct ged *gedp, const char **argv, const char *synopsis) {
    zu_vls_printf(gedp->ged_result, "Usage: %s %s %s", argv[0], argv[1], synopsis);
    return GED_HELP;
}

// Overwrites the command at a position, or appends when the position equals the length. "next"
// stands for the first free place. The point comes either as three words (argc 7) or as one quoted
// vector (argc 5); six words are refused.
int vd_write(void *data, int argc, const char **argv) {
    auto *gedp = static_cast<struct ged *>(data);
    if (argc == 2) return sub_usage(gedp, argv, "i|next c x y z");
    struct vd_curve *c = current(gedp);
    if (!c) {
        zu_vls_printf(gedp->ged_result, "vdraw write: no vlist is currently open.");
        return GED_ERROR;
    }
    if (argc < 5) {
        zu_vls_printf(gedp->ged_result, "vdraw write: not enough args\n");
        return GED_ERROR;
    }
    struct zv_vlist *vp = nullptr;
    unsigned long index = 0;
    if (argv[2][0] == 'n') {
        // Searches backwards for the last chunk in use, since deletes can leave empty chunks at
        // the end of the chain. If every chunk is empty, writing restarts in the first one.
        for (vp = last_chunk(c); vp && vp->nused == 0; vp = prev_chunk(c, vp)) {
        }
        if (!vp) vp = first_chunk(c);
        if (!vp) vp = new_chunk(c);
        // A full chunk passes the write on to its successor, and an emptied successor is used
        // again before a new chunk is added.
        if (vp->nused >= kChunk) {
            struct zv_vlist *nx = next_chunk(c, vp);
            vp = nx ? nx : new_chunk(c);
        }
        index = vp->nused;
    } else {
        if (std::sscanf(argv[2], "%lu", &index) != 1) {
            zu_vls_printf(gedp->ged_result, "vdraw: write index not an integer\n");
            return GED_ERROR;
        }
        vp = walk_to(c, index);
        if (!vp) {
            // A null chunk with index 0 is the place right after the last full chunk, or the start
            // of a chain without chunks, so a chunk is added. A larger remainder lies beyond the
            // end.
            if (index != 0) {
                zu_vls_printf(gedp->ged_result, "vdraw: write out of range\n");
                return GED_ERROR;
            }
            vp = new_chunk(c);
        }
        // Equality is allowed and means append; anything larger would leave unset slots between
        // the old end and the new command. With 3 commands in the chunk, index 3 appends and index
        // 4 is refused.
        if (index > vp->nused) {
            zu_vls_printf(gedp->ged_result, "vdraw: write out of range\n");
            return GED_ERROR;
        }
    }
    if (index >= kChunk) {
        zu_vls_printf(gedp->ged_result, "vdraw: vlist chunk size exceeded!\n");
        return GED_ERROR;
    }
    if (std::sscanf(argv[3], "%d", &vp->cmd[index]) != 1) {
        zu_vls_printf(gedp->ged_result, "vdraw: cmd not an integer\n");
        return GED_ERROR;
    }
    if (argc == 5) {
        if (zn_decode_vect(vp->pt[index], argv[4]) != 3) {
            zu_vls_printf(gedp->ged_result,
                          "vdraw write: wrong # args, need either x y z or {x y z}\n");
            return GED_ERROR;
        }
    } else if (argc == 7) {
        VSET(vp->pt[index], std::atof(argv[4]), std::atof(argv[5]), std::atof(argv[6]));
    } else {
        zu_vls_printf(gedp->ged_result,
                      "vdraw write: wrong # args, need either x y z or {x y z}\n");
        return GED_ERROR;
    }
    // The count grows only after both the command and the point have been read, so a failed append
    // leaves the length of the curve as it was. Overwriting an existing slot does not change the
    // count.
    if (index == vp->nused) vp->nused++;
    return GED_OK;
}

// Puts a command in front of the one at the given position; a position equal to the length
// appends. Unlike write it takes the point only as three separate words, hence the minimum of
// seven arguments.
int vd_insert(void *data, int argc, const char **argv) {
    auto *gedp = static_cast<struct ged *>(data);
    if (argc == 2) return sub_usage(gedp, argv, "i c x y z");
    struct vd_curve *c = current(gedp);
    if (!c) {
        zu_vls_printf(gedp->ged_result, "vdraw: no vlist is currently open.");
        return GED_ERROR;
    }
    if (argc < 7) {
        zu_vls_printf(gedp->ged_result, "vdraw: not enough args");
        return GED_ERROR;
    }
    unsigned long index = 0;
    if (std::sscanf(argv[2], "%lu", &index) != 1) {
        zu_vls_printf(gedp->ged_result, "vdraw: insert index not an integer\n");
        return GED_ERROR;
    }
    struct zv_vlist *vp = walk_to(c, index);
    if (!vp) {
        if (index != 0) {
            zu_vls_printf(gedp->ged_result, "vdraw: insert out of range\n");
            return GED_ERROR;
        }
        vp = new_chunk(c);
    }
    // This check comes before the last chunk's count is raised below, so a refused position does
    // not change the length.
    if (index > vp->nused || index >= kChunk) {
        zu_vls_printf(gedp->ged_result, "vdraw: insert out of range\n");
        return GED_ERROR;
    }
    // A full last chunk gets a successor first, so that the shift has room.
    struct zv_vlist *last = last_chunk(c);
    if (last->nused >= kChunk) last = new_chunk(c);
    last->nused++;

    // Shift every command from the position to the end up by one place.
    for (struct zv_vlist *cur = last; cur; cur = prev_chunk(c, cur)) {
        // In the chunk that receives the command the shift stops at the chosen slot, while a later
        // chunk is shifted down to slot 0.
        const size_t from = cur == vp ? index : 0;
        // Runs from the top down so that a slot is copied before it is overwritten. With index 1
        // and a count just raised to 4, k takes 3 and then 2: slot 2 moves to 3, slot 1 moves to
        // 2, and slot 1 is free for the new command.
        for (size_t k = cur->nused; k-- > from + 1;) {
            cur->cmd[k] = cur->cmd[k - 1];
            VMOVE(cur->pt[k], cur->pt[k - 1]);
        }
        if (cur == vp) break;
        struct zv_vlist *before = prev_chunk(c, cur);
        if (before) {
            cur->cmd[0] = before->cmd[kChunk - 1];
            VMOVE(cur->pt[0], before->pt[kChunk - 1]);
        }
    }
    if (std::sscanf(argv[3], "%d", &vp->cmd[index]) != 1) {
        zu_vls_printf(gedp->ged_result, "vdraw: cmd not an integer\n");
        return GED_ERROR;
    }
    VSET(vp->pt[index], std::atof(argv[4]), std::atof(argv[5]), std::atof(argv[6]));
    return GED_OK;
}

// Removes one command, the last one, or the whole content. Words are told apart by their first
// letter, and anything that begins with neither 'l' nor 'a' is read as a position.
int vd_delete(void *data, int argc, const char **argv) {
    auto *gedp = static_cast<struct ged *>(data);
    if (argc == 2) return sub_usage(gedp, argv, "i|last|all");
    struct vd_curve *c = current(gedp);
    if (!c) {
        zu_vls_printf(gedp->ged_result, "%s %s: no vlist is currently open.", argv[0], argv[1]);
        return GED_ERROR;
    }
    if (argv[2][0] == 'l') {
        // Skips empty chunks at the end so that the count of a chunk in use is lowered. On an
        // empty curve the loop finds nothing and the command still succeeds.
        for (struct zv_vlist *vp = last_chunk(c); vp; vp = prev_chunk(c, vp)) {
            if (vp->nused > 0) {
                vp->nused--;
                break;
            }
        }
        return GED_OK;
    }
    if (argv[2][0] == 'a') {
        // Only the counts are cleared. The chunks stay linked to the curve, and a following "write
        // next" fills them again from the first one.
        for (struct zv_vlist *vp = first_chunk(c); vp; vp = next_chunk(c, vp)) vp->nused = 0;
        return GED_OK;
    }
    unsigned long index = 0;
    if (std::sscanf(argv[2], "%lu", &index) != 1) {
        zu_vls_printf(gedp->ged_result, "%s %s: delete index not an integer\n", argv[0], argv[1]);
        return GED_ERROR;
    }
    struct zv_vlist *vp = first_chunk(c);
    while (vp && index >= kChunk) {
        if (vp->nused == 0) {
            zu_vls_printf(gedp->ged_result, "%s %s: delete out of range\n", argv[0], argv[1]);
            return GED_ERROR;
        }
        index -= vp->nused;
        vp = next_chunk(c, vp);
    }
    // The position must name an existing command, so unlike write and insert, an index equal to
    // the count is refused here.
    if (!vp || index >= kChunk || index >= vp->nused) {
        zu_vls_printf(gedp->ged_result, "%s %s: delete out of range\n", argv[0], argv[1]);
        return GED_ERROR;
    }
    // Close the gap, pulling the first command of each later chunk back one place.
    struct zv_vlist *cur = vp;
    size_t from = index;
    for (;;) {
        // The bound k + 1 < nused keeps the read of the following slot inside the part in use, and
        // a chunk holding a single command skips the loop.
        for (size_t k = from; k + 1 < cur->nused; k++) {
            cur->cmd[k] = cur->cmd[k + 1];
            VMOVE(cur->pt[k], cur->pt[k + 1]);
        }
        struct zv_vlist *nx = next_chunk(c, cur);
        if (!nx || nx->nused == 0) break;
        // The last slot became spare through the shift and takes the first command of the next
        // chunk, whose own slot 0 is then the gap. If a full chunk is followed by one with 3
        // commands, the first stays full and the second ends with 2.
        cur->cmd[cur->nused - 1] = nx->cmd[0];
        VMOVE(cur->pt[cur->nused - 1], nx->pt[0]);
        cur = nx;
        from = 0;
    }
    if (cur->nused == 0) {
        zu_vls_printf(gedp->ged_result, "%s %s: vlist corrupt", argv[0], argv[1]);
        return GED_ERROR;
    }
    // Only the chunk where the shifting ended loses a command; the chunks before it were topped up
    // from their successors and keep their counts.
    cur->nused--;
    return GED_OK;
}

// Prints one command with its point, or a property of the curve chosen by the first letter of the
// word. Nothing is changed, and a position at or past the end is an error.
int vd_read(void *data, int argc, const char **argv) {
    auto *gedp = static_cast<struct ged *>(data);
    if (argc == 2) return sub_usage(gedp, argv, "read i|color|length|name");
    struct vd_curve *c = current(gedp);
    if (!c) {
        zu_vls_printf(gedp->ged_result, "%s %s: no vlist is currently open.", argv[0], argv[1]);
        return GED_ERROR;
    }
    switch (argv[2][0]) {
        case 'n':
            zu_vls_printf(gedp->ged_result, "%.89s", c->vdc_name);
            return GED_OK;
        case 'l':
            zu_vls_printf(gedp->ged_result, "%d", static_cast<int>(curve_length(c)));
            return GED_OK;
        case 'c':
            // Six hexadecimal digits with leading zeros, so a colour of 0x0000ff prints as
            // "0000ff" and can be given back to "params color".
            zu_vls_printf(gedp->ged_result, "%.6lx", c->vdc_rgb);
            return GED_OK;
        default:
            break;
    }
    unsigned long index = 0;
    if (std::sscanf(argv[2], "%lu", &index) != 1) {
        zu_vls_printf(gedp->ged_result, "%s %s: read index not an integer\n", argv[0], argv[1]);
        return GED_ERROR;
    }
    struct zv_vlist *vp = walk_to(c, index);
    if (!vp || index >= vp->nused) {
        zu_vls_printf(gedp->ged_result, "%s %s: read out of range\n", argv[0], argv[1]);
        return GED_ERROR;
    }
    zu_vls_printf(gedp->ged_result, "%d %.12e %.12e %.12e", vp->cmd[index], vp->pt[index][X],
                  vp->pt[index][Y], vp->pt[index][Z]);
    return GED_OK;
}

// Hands the open curve's chain to the display list under its prefixed name. The outcome is a
// number in the result text, and the command itself returns GED_OK in both cases once a curve is
// open.
int vd_send(void *data, int argc, const char **argv) {
    auto *gedp = static_cast<struct ged *>(data);
    (void)argc;
    struct vd_curve *c = current(gedp);
    if (!c) {
        zu_vls_printf(gedp->ged_result, "%s %s: no vlist is currently open.", argv[0], argv[1]);
        return GED_ERROR;
    }
    char name[38];
    std::snprintf(name, sizeof(name), "_VDRW%s", c->vdc_name);
    struct directory *dp = db_lookup(gedp->dbip, name, 0);
    // An entry with a real address is an object stored in the database, which a drawn curve must
    // not replace, so "-1" is reported. A phony entry marks a pseudo-object and may be drawn
    // again.
    if (dp && dp->d_addr != RT_DIR_PHONY_ADDR) {
        zu_vls_printf(gedp->ged_result, "-1");
        return GED_OK;
    }
    const int r = invent_solid(gedp, name, &c->vdc_vhd, c->vdc_rgb, 1, 1.0, 0, 0);
    zu_vls_printf(gedp->ged_result, "%d", r);
    return GED_OK;
}

int vd_params(void *data, int argc, const char **argv) {
    auto *gedp = static_cast<struct ged *>(data);
    if (argc == 2) return sub_usage(gedp, argv, "color|name args");
    struct vd_curve *c = current(gedp);
    if (!c) {
        zu_vls_printf(gedp->ged_result, "%s %s: no vlist is currently open.", argv[0], argv[1]);
        return GED_ERROR;
    }
    if (argc < 4) {
        zu_vls_printf(gedp->ged_result, "%s %s: need params to set\n", argv[0], argv[1]);
        return GED_ERROR;
    }
    if (argv[2][0] == 'c') {
        unsigned long rgb;
        // Reads the colour as hexadecimal, so "ff0000" sets 0xff0000. Text that does not parse
        // leaves the old colour in place.
        if (std::sscanf(argv[3], "%lx", &rgb) == 1) c->vdc_rgb = static_cast<long>(rgb);
        return GED_OK;
    }
    if (argv[2][0] == 'n') {
        // The search covers the open curve too, so giving it the name it already has is refused as
        // in use.
        if (find_curve(gedp, argv[3])) {
            zu_vls_printf(gedp->ged_result, "%s %s: name %.40s is already in use\n", argv[0],
                          argv[1], argv[3]);
            return GED_ERROR;
        }
        zu_strlcpym(c->vdc_name, argv[3], kNameSize, "vdraw name");
        zu_vls_printf(gedp->ged_result, "0");
    }
    return GED_OK;
}

// Without a name it reports whether a curve is open. With one it makes that curve current,
// creating it if needed, and prints "0" for an existing curve and "1" for a new one.
int vd_open(void *data, int argc, const char **argv) {
    auto *gedp = static_cast<struct ged *>(data);
    struct ged_drawable *gdp = gdp_of(gedp);
    if (argc == 2) {
        zu_vls_printf(gedp->ged_result, "%s", gdp->gd_currVHead ? "1" : "0");
        return GED_OK;
    }
    if (argc > 3) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s %s", argv[0], argv[1], "[name]");
        return GED_ERROR;
    }
    // The previous curve is closed before the search, so the current pointer is set again only
    // once the named curve has been found or fully built.
    gdp->gd_currVHead = nullptr;
    if (struct vd_curve *c = find_curve(gedp, argv[2])) {
        gdp->gd_currVHead = c;
        if (ZU_LIST_IS_EMPTY(&c->vdc_vhd)) new_chunk(c);
        c->vdc_name[31] = '\0';
        zu_vls_printf(gedp->ged_result, "0");
        return GED_OK;
    }
    auto *c = static_cast<struct vd_curve *>(zu_calloc(1, sizeof(struct vd_curve), "vd_curve"));
    zu_list_append(gdp->gd_headVDraw, &c->l);
    zu_strlcpym(c->vdc_name, argv[2], kNameSize, "vdraw name");
    c->vdc_rgb = 0xffff00;
    // The chain head must be a valid empty ring before new_chunk runs, because that function
    // checks the ring and links into it; zeroed memory from the allocation would not pass.
    ZU_LIST_INIT(&c->vdc_vhd);
    new_chunk(c);
    gdp->gd_currVHead = c;
    zu_vls_printf(gedp->ged_result, "1");
    return GED_OK;
}

// Lists the names of the curves or deletes one by name. Deleting does not need the curve to be
// open.
int vd_vlist(void *data, int argc, const char **argv) {
    auto *gedp = static_cast<struct ged *>(data);
    struct ged_drawable *gdp = gdp_of(gedp);
    if (argc < 3 || argc > 4) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s %s", argc < 1 ? "vdraw" : argv[0],
                      argc < 2 ? "vlist" : argv[1], "list\n\tdelete name");
        return GED_HELP;
    }
    struct zu_list *hd = gdp->gd_headVDraw;
    if (argv[2][0] == 'l') {
        for (struct zu_list *l = hd->forw; l != hd; l = l->forw)
            zu_vls_printf(gedp->ged_result, "%s ",
                          reinterpret_cast<struct vd_curve *>(l)->vdc_name);
        return GED_OK;
    }
    if (argv[2][0] == 'd') {
        struct vd_curve *c = argc == 4 ? find_curve(gedp, argv[3]) : nullptr;
        if (!c) {
            zu_vls_printf(gedp->ged_result, "%s %s: vlist %.40s not found", argv[0], argv[1],
                          argc == 4 ? argv[3] : "");
            return GED_ERROR;
        }
        zu_list_dequeue(&c->l);
        // The curve is already out of the list here, so the back link gives a remaining curve, or
        // null is stored when the list is empty. Without this the current pointer would refer to
        // freed memory.
        if (gdp->gd_currVHead == c) {
            gdp->gd_currVHead =
                ZU_LIST_IS_EMPTY(hd) ? nullptr : reinterpret_cast<struct vd_curve *>(hd->back);
        }
        ZU_CK_MAGIC(&c->vdc_vhd, ZU_LIST_HEAD_MAGIC, "zu_list");
        // The chunks go back to the free list before the curve is freed, since the head of their
        // chain lies inside the curve.
        free_chunks(c);
        zu_free(c, "vd_curve");
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "%s %s: unknown option to vdraw vlist", argv[0], argv[1]);
    return GED_ERROR;
}

// Maps the subcommand words to handlers, which share one signature; the pair of nulls ends the
// table. The handlers receive the full argument list, so argv[1] is the subcommand and argv[2] its
// first argument.
const struct zu_cmdtab vdraw_cmds[] = {
    {"write", vd_write}, {"insert", vd_insert}, {"delete", vd_delete},
    {"read", vd_read},   {"send", vd_send},     {"params", vd_params},
    {"open", vd_open},   {"vlist", vd_vlist},   {nullptr, nullptr}};

}  // namespace

// Releases the curves of a drawable by taking the first one until the list is empty. A missing
// drawable, a missing list or a head with null links is accepted and leaves nothing to do.
void ged_vdraw_free_curves(struct ged_drawable *gdp) {
    if (!gdp || !gdp->gd_headVDraw) return;
    struct zu_list *hd = gdp->gd_headVDraw;
    while (hd->forw && !ZU_LIST_IS_EMPTY(hd)) {
        auto *c = reinterpret_cast<struct vd_curve *>(hd->forw);
        zu_list_dequeue(&c->l);
        // Chunks of a released context go to the process's free list.
        free_chunks(c);
        zu_free(c, "vd_curve");
    }
    gdp->gd_currVHead = nullptr;
}

int ged_vdraw_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], kUsage);
        return GED_HELP;
    }
    int ret = GED_ERROR;
    // The 1 is the place of the subcommand word in argv. A zero return means that a handler ran
    // and its status is in ret; otherwise the word was unknown and the usage text follows.
    if (zu_cmd(vdraw_cmds, argc, argv, 1, gedp, &ret) == 0) return ret;
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], kUsage);
    return GED_ERROR;
}

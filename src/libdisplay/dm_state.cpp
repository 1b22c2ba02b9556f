// The display-state hash and the parsing of the standard display options.

#include <display/dm.h>
#include <zu/argv.h>
#include <zu/bomb.h>
#include <zu/getopt.h>
#include <zu/hash.h>
#include <zu/log.h>

#include <cstdlib>
#include <cstring>

namespace {

// Feeds the members a variable table describes. A "c" or "s" member gives at most its declared
// width in characters, so an unterminated character member never reads past itself.
void hash_members(zu_data_hash_state *state, const zu_structparse *table, const char *base) {
    // Remembers the entry before, so that a run of entries with the same offset feeds its member
    // once. Only neighbours are compared.
    const zu_structparse *prev = nullptr;
    for (const zu_structparse *sdp = table; sdp->name; prev = sdp, ++sdp) {
        if (prev && prev->offset == sdp->offset) continue;
        const char *member = base + sdp->offset;
        // The letter at index 1 of the format picks the element size: a count of 3 feeds 12 bytes
        // for 'd', 24 for 'g' and 6 for 'i'. A letter with no case adds nothing to the hash.
        switch (sdp->format[1]) {
            case 'V': {
                const auto *v = reinterpret_cast<const zu_vls *>(member);
                zu_data_hash_update(state, zu_vls_cstr(v), zu_vls_strlen(v));
                break;
            }
            case 'c':
            case 's': {
                if (sdp->sp_count == 1 && member[0] == '\0') break;
                zu_data_hash_update(state, member, strnlen(member, sdp->sp_count));
                break;
            }
            case 'd':
            case 'x':
                zu_data_hash_update(state, member, sdp->sp_count * 4);
                break;
            case 'f':
            case 'g':
                zu_data_hash_update(state, member, sdp->sp_count * 8);
                break;
            case 'i':
                zu_data_hash_update(state, member, sdp->sp_count * 2);
                break;
            case 'p':
                ZU_ASSERT(sdp->sp_count == 1);
                // For this entry the offset holds the address of a nested table, not a position in
                // the structure, so the recursion keeps the same base.
                hash_members(state, reinterpret_cast<const zu_structparse *>(sdp->offset), base);
                break;
            default:
                break;
        }
    }
}

}  // namespace

extern "C" {

// Feeds a fixed list of display fields, then the back-end's own variables, into one running hash.
// The result is 0 for a null display or when no hash state can be had, so 0 doesn't identify a
// display state.
unsigned long long dm_hash(struct dm *dmp) {
    if (!dmp) return 0;
    zu_data_hash_state *state = zu_data_hash_create();
    if (!state) return 0;
    const dm_impl *d = dmp->i;
    auto feed = [state](const void *p, size_t n) { zu_data_hash_update(state, p, n); };
    feed(&d->stereo, 4);
    feed(&d->width, 4);
    feed(&d->height, 4);
    feed(&d->linewidth, 4);
    feed(&d->linestyle, 4);
    feed(&d->aspect, 8);
    feed(d->bg[0], 3);
    feed(d->bg[1], 3);
    feed(d->fg, 3);
    feed(d->clipmin, 24);
    feed(d->clipmax, 24);
    feed(&d->perspective, 4);
    feed(&d->depth_mask, 4);
    feed(&d->fontsize, 4);

    ZU_CK_MAGIC(dmp, DM_MAGIC, "dm internal");
    if (d->vparse) {
        // Table offsets count from the back-end's variable block when there is one, and from the
        // display structure itself otherwise.
        const char *base = d->m_vars ? static_cast<const char *>(d->m_vars)
                                     : reinterpret_cast<const char *>(dmp);
        hash_members(state, d->vparse, base);
    }
    // The value has to be taken before the state is destroyed.
    const unsigned long long value = zu_data_hash_val(state);
    zu_data_hash_destroy(state);
    return value;
}

int dm_processOptions(struct dm *dmp, struct zu_vls *init_proc_vls, int argc, const char **argv) {
    if (argc < 1 || !argv || !dmp || !dmp->i) return 0;
    dm_impl *d = dmp->i;
    // The parser works on a private copy of the arguments, which leaves the caller's array alone.
    // Option values are used inside the loop, before the copy is freed.
    char **av = zu_argv_dup(argc, argv);
    // The parser keeps its position in globals, so it must be reset before each new argument list.
    zu_optind = 0;
    zu_opterr = 0;
    int c;
    while ((c = zu_getopt(argc, av, "N:S:W:s:d:i:n:t:")) != -1) {
        switch (c) {
            case 'N':
                d->height = std::atoi(zu_optarg);
                break;
            case 'W':
                d->width = std::atoi(zu_optarg);
                break;
            case 'S':
            case 's':
                d->height = d->width = std::atoi(zu_optarg);
                break;
            case 'd':
                zu_vls_strcpy(&d->dname, zu_optarg);
                break;
            case 'i':
                if (init_proc_vls) zu_vls_strcpy(init_proc_vls, zu_optarg);
                break;
            case 'n':
                // The path name gets a leading dot unless it has one: "view" becomes ".view", and
                // ".view" stays as it is.
                if (zu_optarg[0] == '.')
                    zu_vls_strcpy(&d->pathname, zu_optarg);
                else
                    zu_vls_sprintf(&d->pathname, ".%s", zu_optarg);
                break;
            case 't':
                d->top = std::atoi(zu_optarg);
                break;
            default:
                zu_log("dm_processOptions: option '%c' unknown\n", zu_optopt);
                break;
        }
    }
    zu_argv_free(argc, av);
    return zu_optind;
}

}  // extern "C"

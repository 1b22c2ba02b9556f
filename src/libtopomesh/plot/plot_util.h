#pragma once
// Helpers shared by the NMG debug drawings: plot-file creation, visited tables and list steps.

#include <fcntl.h>
#include <stdio.h>
#include <topomesh/nmg.h>
#include <unistd.h>
#include <zu/malloc.h>

namespace nmgplot {

// Creates (or truncates) the plot file `name` for writing. A symbolic link at that name is
// refused rather than followed, so a planted link cannot redirect debug output. A file that
// cannot be created is reported with perror and NULL is returned.
inline FILE *open_plot_file(const char *name) {
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        perror(name);
        return nullptr;
    }
    FILE *fp = fdopen(fd, "wb");
    if (!fp) {
        perror(name);
        close(fd);
    }
    return fp;
}

// A zero-filled visited table with one entry per structure index of model m.
inline long *new_tab(const struct model *m, const char *label) {
    return static_cast<long *>(zu_calloc((size_t)m->maxindex + 1, sizeof(long), label));
}

// True when the structure's entry is set; otherwise sets it and returns false.
inline bool seen(long *tab, int64_t index) {
    if (tab[index]) return true;
    tab[index] = 1;
    return false;
}

// The edgeuse after eu in its loop (or wire-edge list), the list head skipped.
inline const struct edgeuse *next_eu(const struct edgeuse *eu, const struct zu_list *hd) {
    const struct zu_list *n = eu->l.forw;
    if (n == hd) n = n->forw;
    return reinterpret_cast<const struct edgeuse *>(n);
}

// The edgeuse before eu in its loop (or wire-edge list), the list head skipped.
inline const struct edgeuse *prev_eu(const struct edgeuse *eu, const struct zu_list *hd) {
    const struct zu_list *p = eu->l.back;
    if (p == hd) p = p->back;
    return reinterpret_cast<const struct edgeuse *>(p);
}

// The loopuse holding eu when eu belongs to a loop, else NULL.
inline const struct loopuse *lu_of(const struct edgeuse *eu) {
    return *eu->up.magic_p == NMG_LOOPUSE_MAGIC ? eu->up.lu_p : nullptr;
}

// The faceuse holding eu when eu belongs to a loop of a face, else NULL.
inline const struct faceuse *fu_of(const struct edgeuse *eu) {
    const struct loopuse *lu = lu_of(eu);
    if (!lu || *lu->up.magic_p != NMG_FACEUSE_MAGIC) return nullptr;
    return lu->up.fu_p;
}

}  // namespace nmgplot

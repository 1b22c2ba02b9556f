// Pointer tables: growable arrays of pointers with linear searches from the last entry.

#include <stdint.h>
#include <string.h>
#include <sys/types.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

namespace {

// Slot count used when a caller passes a length of 0, and by zu_ptbl_ins when it meets a table
// with no capacity.
constexpr uint64_t kDefaultSlots = 16;

bool tracing() {
    return (zu_debug & ZU_DEBUG_PTBL) != 0;
}

// Sets up the slot array and the self-pointing link, as zu_ptbl_init does after its checks.
void ptbl_setup(struct zu_ptbl *b, size_t len, const char *str) {
    zu_list_init_magic(&b->l, ZU_PTBL_MAGIC);
    // A len of 0 is replaced because capacity must be nonzero for growth by multiplication to
    // work. The calloc below starts the slots as NULL, which later growth through zu_realloc does
    // not do.
    b->capacity = len ? len : kDefaultSlots;
    b->buffer = (void **)zu_calloc(b->capacity, sizeof(void *), str);
    b->count = 0;
}

}  // namespace

void zu_ptbl_init(struct zu_ptbl *b, size_t len, const char *str) {
    if (tracing()) zu_log("zu_ptbl_init(%p, len=%zu, %s)\n", (void *)b, len, str);
    // The list link is the table's first member, so its address is the table's.
    if (b == NULL) {
        zu_log("ZU_ASSERT(%s) failure in file %s, line %d\n", "(void *)((&b->l)) != (void *)NULL",
               __FILE__, __LINE__);
        zu_bomb("ZU_ASSERT FAILED\n");
    }
    ptbl_setup(b, len, str);
}

// Empties the table but keeps its capacity and buffer for reuse. All capacity slots are cleared,
// not just the first count, so pointers left behind by earlier removals go too.
void zu_ptbl_reset(struct zu_ptbl *b) {
    ZU_CK_MAGIC(b, ZU_PTBL_MAGIC, "zu_ptbl");
    if (tracing()) zu_log("zu_ptbl_reset(%p)\n", (void *)b);
    b->count = 0;
    if (b->buffer) memset(b->buffer, 0, b->capacity * sizeof(void *));
}

// Appends p without looking for duplicates and returns its index, which stays valid until a
// removal or truncation shifts or drops entries.
int64_t zu_ptbl_ins(struct zu_ptbl *b, void *p) {
    ZU_CK_MAGIC(b, ZU_PTBL_MAGIC, "zu_ptbl");
    if (tracing()) zu_log("zu_ptbl_ins(%p, %p)\n", (void *)b, p);

    // Quadrupling a capacity of 0 would leave it 0, so such a table is set up afresh before the
    // growth test.
    if (b->capacity == 0) {
        if (tracing())
            zu_log("zu_ptbl_init(%p, len=%zu, %s)\n", (void *)b, (size_t)kDefaultSlots,
                   "zu_ptbl_ins() buffer");
        ptbl_setup(b, kDefaultSlots, "zu_ptbl_ins() buffer");
    }
    // Growth happens only when every slot is taken: with 16 slots, the 17th insert raises the
    // capacity to 64.
    if ((uint64_t)b->count >= b->capacity) {
        b->capacity *= 4;
        b->buffer =
            (void **)zu_realloc(b->buffer, b->capacity * sizeof(void *), "zu_ptbl.buffer[] (ins)");
    }
    int64_t i = b->count++;
    b->buffer[i] = p;
    return i;
}

// Returns the highest index holding p, or -1 when it is absent or the table is empty. Only the
// pointers are compared, not what they point to.
int64_t zu_ptbl_locate(const struct zu_ptbl *b, const void *p) {
    ZU_CK_MAGIC(b, ZU_PTBL_MAGIC, "zu_ptbl");
    for (int64_t k = b->count - 1; k >= 0; k--)
        if (b->buffer[k] == p) return k;
    return -1;
}

// Blanks every match in place. The count and the other indices do not change, so this suits
// callers that hold indices, unlike zu_ptbl_rm.
void zu_ptbl_zero(struct zu_ptbl *b, const void *p) {
    ZU_CK_MAGIC(b, ZU_PTBL_MAGIC, "zu_ptbl");
    for (int64_t k = b->count - 1; k >= 0; k--)
        if (b->buffer[k] == p) b->buffer[k] = NULL;
}

// Returns the index of an entry already equal to p, or -1 when p was absent and has just been
// appended; here -1 means success, not failure.
int64_t zu_ptbl_ins_unique(struct zu_ptbl *b, void *p) {
    ZU_CK_MAGIC(b, ZU_PTBL_MAGIC, "zu_ptbl");
    for (int64_t k = b->count - 1; k >= 0; k--)
        if (b->buffer[k] == p) return k;

    if (tracing()) zu_log("zu_ptbl_ins_unique(%p, %p)\n", (void *)b, p);
    if ((uint64_t)b->count < b->capacity)
        b->buffer[b->count++] = p;
    else
        zu_ptbl_ins(b, p);
    return -1;
}

// Removes every entry equal to p, keeps the order of the rest and returns how many went. For {A,
// p, p, B, p} the scan from the end drops slot 4, then moves B over slots 1 and 2, leaving {A, B}
// and returning 3.
int64_t zu_ptbl_rm(struct zu_ptbl *b, const void *p) {
    ZU_CK_MAGIC(b, ZU_PTBL_MAGIC, "zu_ptbl");
    int64_t end = b->count;
    int64_t ndel = 0;
    for (int64_t j = b->count - 1; j >= 0; j--) {
        if (b->buffer[j] != p) continue;
        // Slots k..j all hold p: close the run with one move
        int64_t k = j;
        while (k > 0 && b->buffer[k - 1] == p) k--;
        int64_t run = j - k + 1;
        // Only the end - j - 1 live entries behind the run move; end already excludes runs closed
        // earlier in the scan.
        memmove(&b->buffer[k], &b->buffer[j + 1], (size_t)(end - j - 1) * sizeof(void *));
        end -= run;
        ndel += run;
        // Slot k - 1 is known not to hold p, or k is 0, so the scan can resume below the run.
        j = k;
    }
    b->count = end;
    if (tracing()) zu_log("zu_ptbl_rm(%p, %p) ndel=%zd\n", (void *)b, p, (ssize_t)ndel);
    return ndel;
}

void zu_ptbl_cat(struct zu_ptbl *dest, const struct zu_ptbl *src) {
    ZU_CK_MAGIC(dest, ZU_PTBL_MAGIC, "zu_ptbl");
    ZU_CK_MAGIC(src, ZU_PTBL_MAGIC, "zu_ptbl");
    if (tracing()) zu_log("zu_ptbl_cat(%p, %p)\n", (void *)dest, (const void *)src);

    // The length is taken before dest changes, so appending a table to itself doubles it exactly
    // once.
    uint64_t n = (uint64_t)src->count;
    // With capacity 16, count 10 and 8 entries to add, only 6 slots are free, so the capacity
    // becomes (16 + 8) * 2 + 8 = 56.
    if (dest->capacity - (uint64_t)dest->count < n) {
        dest->capacity = (dest->capacity + n) * 2 + 8;
        dest->buffer = (void **)zu_realloc(dest->buffer, dest->capacity * sizeof(void *),
                                           "zu_ptbl.buffer[] (cat)");
    }
    // memmove: src may be dest itself.
    if (n) memmove(&dest->buffer[dest->count], src->buffer, n * sizeof(void *));
    dest->count += (int64_t)n;
}

// Appends the entries of src that dest lacks, walking src backwards: {A, B, C} added to an empty
// table gives {C, B, A}. Duplicates within src collapse as well, since each insert searches what
// was added before it.
void zu_ptbl_cat_uniq(struct zu_ptbl *dest, const struct zu_ptbl *src) {
    ZU_CK_MAGIC(dest, ZU_PTBL_MAGIC, "zu_ptbl");
    ZU_CK_MAGIC(src, ZU_PTBL_MAGIC, "zu_ptbl");
    if (tracing()) zu_log("zu_ptbl_cat_uniq(%p, %p)\n", (void *)dest, (const void *)src);

    // Room for all of src is reserved up front, as if nothing were a duplicate, so the inserts
    // below need no further growth.
    if (dest->capacity - (uint64_t)dest->count < (uint64_t)src->count) {
        dest->capacity += src->capacity + 8;
        dest->buffer = (void **)zu_realloc(dest->buffer, dest->capacity * sizeof(void *),
                                           "zu_ptbl.buffer[] (cat_uniq)");
    }
    for (int64_t k = src->count - 1; k >= 0; k--) zu_ptbl_ins_unique(dest, src->buffer[k]);
}

// Releases the slot array only; the entries and the zu_ptbl struct itself remain the caller's.
// Zeroing the struct wipes the magic number along with the buffer pointer and count.
void zu_ptbl_free(struct zu_ptbl *b) {
    if (b == NULL) return;
    ZU_CK_MAGIC(b, ZU_PTBL_MAGIC, "zu_ptbl");
    zu_free(b->buffer, "zu_ptbl.buffer[]");
    memset((void *)b, 0, sizeof(*b));
    if (tracing()) zu_log("zu_ptbl_free(%p)\n", (void *)b);
}

// With verbose set, the first four bytes of each non-NULL entry are read as a magic number, so the
// entries must then point to readable, suitably aligned memory.
void zu_pr_ptbl(const char *title, const struct zu_ptbl *tbl, int verbose) {
    ZU_CK_MAGIC(tbl, ZU_PTBL_MAGIC, "zu_ptbl");
    zu_log("%s: zu_ptbl array with %jd entries\n", title, (intmax_t)tbl->count);
    if (!verbose) return;
    for (int64_t k = 0; k < tbl->count; k++) {
        void *p = tbl->buffer[k];
        if (p == NULL)
            zu_log("  %p NULL entry\n", p);
        else
            zu_log("  %p %s\n", p, zu_identify_magic(*(const uint32_t *)p));
    }
}

void zu_ptbl_trunc(struct zu_ptbl *tbl, int64_t end) {
    ZU_CK_MAGIC(tbl, ZU_PTBL_MAGIC, "zu_ptbl");
    // A negative count is refused: it would make every later index arithmetic wrap.
    if (end < 0) {
        zu_log("zu_ptbl_trunc(%p, %jd): negative count refused\n", (void *)tbl, (intmax_t)end);
        return;
    }
    // The table is not grown here: a count beyond the capacity leaves it unchanged, without a
    // message.
    if ((uint64_t)end > tbl->capacity) return;
    // Slots that become entries are cleared: growth leaves new slots uninitialised, so raising
    // the count over them would otherwise expose stale pointers.
    for (int64_t k = tbl->count; k < end; k++) tbl->buffer[k] = NULL;
    tbl->count = end;
}

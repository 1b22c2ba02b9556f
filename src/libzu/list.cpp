// Exported operations on intrusive rings: allocation, pop, length, reversal, release and checks.

#include <stdint.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>

namespace {

// A magic word printed with %p, as the ring reports show them.
void *magic_as_ptr(uint32_t magic) {
    // Going through uintptr_t widens the 32-bit value to pointer size first, so the cast does not
    // join an integer and a pointer of different widths.
    return (void *)(uintptr_t)magic;
}

}  // namespace

// The caller owns the head and gives it back with zu_free; zu_list_free releases only the
// elements.
struct zu_list *zu_list_new(void) {
    struct zu_list *hp = (struct zu_list *)zu_calloc(
        1, sizeof(struct zu_list), "struct zu_list " __FILE__ ":" ZU_MALLOC_STR(__LINE__));
    ZU_LIST_INIT(hp);
    return hp;
}

// Unlinks the first element and hands it to the caller; NULL means the ring was empty, that is,
// its head pointed to itself.
struct zu_list *zu_list_pop(struct zu_list *hp) {
    struct zu_list *p = hp->forw;
    if (p == hp) return NULL;
    ZU_ASSERT((void *)((struct zu_list *)(p)) != (void *)NULL);
    zu_list_dequeue(p);
    return p;
}

// Walks the ring on each call and leaves the head out of the count. A null forw ends the walk, so
// a head whose links were never set counts as 0.
int zu_list_len(const struct zu_list *hp) {
    int count = 0;
    for (const struct zu_list *ep = hp->forw; ep && ep != hp; ep = ep->forw) count++;
    return count;
}

void zu_list_reverse(struct zu_list *hp) {
    ZU_CK_MAGIC(hp, ZU_LIST_HEAD_MAGIC, "zu_list");
    // Needed for more than speed: with no elements, tmp_hd.forw would become hp itself and the
    // loop below would move the head as if it were an element.
    if (ZU_LIST_IS_EMPTY(hp)) return;

    // Move the whole ring onto a temporary head, then put its elements back at the front one by one
    struct zu_list tmp_hd;
    ZU_LIST_INIT(&tmp_hd);
    tmp_hd.forw = hp->forw;
    tmp_hd.back = hp->back;
    // The end elements still point to the old head. They must point to tmp_hd before the first
    // dequeue, which mends the neighbours' links.
    if (tmp_hd.forw) tmp_hd.forw->back = &tmp_hd;
    if (tmp_hd.back) tmp_hd.back->forw = &tmp_hd;
    hp->forw = hp;
    hp->back = hp;

    // Taking from the front and putting back at the front turns A B C into A, then B A, then C B
    // A. The loop leaves nothing linked to tmp_hd, which dies on return.
    while (tmp_hd.forw != &tmp_hd) {
        struct zu_list *ep = tmp_hd.forw;
        ZU_ASSERT((void *)(ep) != (void *)NULL);
        ZU_ASSERT((void *)((ep)->forw) != (void *)NULL);
        zu_list_dequeue(ep);
        zu_list_append(hp, ep);
    }
}

// Each element is freed through its ring pointer, so that pointer must be the start of a zu_malloc
// block. Whatever an element points to is not freed. The head stays, empty and ready for reuse.
void zu_list_free(struct zu_list *hp) {
    while (hp->forw != hp) {
        struct zu_list *p = hp->forw;
        ZU_ASSERT((void *)(p) != (void *)NULL);
        zu_list_dequeue(p);
        zu_free(p, "struct zu_list");
    }
}

// Checks each node's links both ways and stops the program through zu_bomb at the first broken
// one. The walk tests hp before comparing, so an empty ring passes with its head alone.
void zu_ck_list(const struct zu_list *hp, const char *str) {
    int head_count = 0;
    const struct zu_list *cur = hp;
    do {
        if (cur->magic == ZU_LIST_HEAD_MAGIC) head_count++;
        if (!cur->forw) {
            zu_log("zu_ck_list(%s) cur=%p, cur->forw=%p, hd=%p\n", str, (const void *)cur,
                   (const void *)cur->forw, (const void *)hp);
            zu_bomb("zu_ck_list() forw\n");
        }
        // This also makes the walk end: a chain that rejoined the ring at a middle node would give
        // that node two predecessors, and its back can match only one.
        if (cur->forw->back != cur) {
            zu_log("zu_ck_list(%s) cur=%p, cur->forw=%p, cur->forw->back=%p, hd=%p\n", str,
                   (const void *)cur, (const void *)cur->forw, (const void *)cur->forw->back,
                   (const void *)hp);
            zu_bomb("zu_ck_list() forw->back\n");
        }
        // For later nodes the previous step has already proved the back link; for hp this finds
        // the damage before the walk sets out.
        if (!cur->back) {
            zu_log("zu_ck_list(%s) cur=%p, cur->back=%p, hd=%p\n", str, (const void *)cur,
                   (const void *)cur->back, (const void *)hp);
            zu_bomb("zu_ck_list() back\n");
        }
        if (cur->back->forw != cur) {
            zu_log("zu_ck_list(%s) cur=%p, cur->back=%p, cur->back->forw=%p, hd=%p\n", str,
                   (const void *)cur, (const void *)cur->back, (const void *)cur->back->forw,
                   (const void *)hp);
            zu_bomb("zu_ck_list() back->forw\n");
        }
        cur = cur->forw;
    } while (cur != hp);

    // A count of 0 means elements linked without a head; 2 or more means that rings were spliced
    // together with their heads.
    if (head_count != 1) {
        zu_log("zu_ck_list(%s) head_count = %d, hd=%p\n", str, head_count, (const void *)hp);
        zu_bomb("zu_ck_list() headless!\n");
    }
}

// Does the link checks of zu_ck_list and also requires each node other than a head to carry the
// given magic, which finds records of the wrong type in a well-linked ring.
void zu_ck_list_magic(const struct zu_list *hp, const char *str, uint32_t magic) {
    int head_count = 0;
    int item = 0;
    const struct zu_list *cur = hp;
    do {
        if (cur->magic == ZU_LIST_HEAD_MAGIC) {
            head_count++;
        } else if (cur->magic != magic) {
            // A null successor is reported as magic 0 rather than read.
            uint32_t forw_magic = cur->forw ? cur->forw->magic : 0;
            zu_log(
                "zu_ck_list(%s) cur magic=(%s)%p, cur->forw magic=(%s)%p, hd magic=(%s)%p, "
                "item=%d\n",
                str, zu_identify_magic(cur->magic), magic_as_ptr(cur->magic),
                zu_identify_magic(forw_magic), magic_as_ptr(forw_magic),
                zu_identify_magic(hp->magic), magic_as_ptr(hp->magic), item);
            zu_bomb("zu_ck_list_magic() cur->magic\n");
        }

        if (!cur->forw) {
            zu_log("zu_ck_list_magic(%s) cur=%p, cur->forw=%p, hd=%p, item=%d\n", str,
                   (const void *)cur, (const void *)cur->forw, (const void *)hp, item);
            zu_bomb("zu_ck_list_magic() forw NULL\n");
        }
        if (cur->forw->back != cur) {
            zu_log(
                "zu_ck_list_magic(%s) cur=%p, cur->forw=%p, cur->forw->back=%p, hd=%p, item=%d\n",
                str, (const void *)cur, (const void *)cur->forw, (const void *)cur->forw->back,
                (const void *)hp, item);
            // The back pointer that failed the test may be null, so it is tested before its magic
            // is read.
            uint32_t back_magic = cur->forw->back ? cur->forw->back->magic : 0;
            zu_log(" cur=%s, cur->forw=%s, cur->forw->back=%s\n", zu_identify_magic(cur->magic),
                   zu_identify_magic(cur->forw->magic), zu_identify_magic(back_magic));
            zu_bomb("zu_ck_list_magic() cur->forw->back != cur\n");
        }
        if (!cur->back) {
            zu_log("zu_ck_list_magic(%s) cur=%p, cur->back=%p, hd=%p, item=%d\n", str,
                   (const void *)cur, (const void *)cur->back, (const void *)hp, item);
            zu_bomb("zu_ck_list_magic() back NULL\n");
        }
        if (cur->back->forw != cur) {
            zu_log(
                "zu_ck_list_magic(%s) cur=%p, cur->back=%p, cur->back->forw=%p, hd=%p, item=%d\n",
                str, (const void *)cur, (const void *)cur->back, (const void *)cur->back->forw,
                (const void *)hp, item);
            zu_bomb("zu_ck_list_magic() cur->back->forw != cur\n");
        }
        // Counts nodes with the head included: started at the head, the first element is item 1,
        // and a sound ring of three elements ends at 4.
        item++;
        cur = cur->forw;
    } while (cur != hp);

    if (head_count != 1) {
        zu_log("zu_ck_list_magic(%s) head_count = %d, hd=%p, items=%d\n", str, head_count,
               (const void *)hp, item);
        zu_bomb("zu_ck_list_magic() headless!\n");
    }
}

#pragma once
// Intrusive, circular, doubly linked lists: the link is the first member of the records it chains.

#include <stddef.h>
#include <stdint.h>
#include <zu/export.h>
#include <zu/magic.h>

ZU_EXTERN_C_BEGIN

/// One link of a ring: a head (magic ZU_LIST_HEAD_MAGIC) or the first member of a chained record.
struct zu_list {
    uint32_t magic;        ///< ZU_LIST_HEAD_MAGIC in a head, else the embedding record's magic
    struct zu_list *forw;  ///< next link in the ring
    struct zu_list *back;  ///< previous link in the ring
};
typedef struct zu_list zu_list;

/// Sets a link's magic and makes it a ring of its own (an empty list when it is a head).
static inline void zu_list_init_magic(struct zu_list *l, uint32_t magic) {
    l->magic = magic;
    l->forw = l;
    l->back = l;
}

/// Makes an empty list head.
#define ZU_LIST_INIT(hp) zu_list_init_magic((hp), ZU_LIST_HEAD_MAGIC)

/// Puts link e into the ring right after link x (at the front when x is the head).
static inline void zu_list_append(struct zu_list *x, struct zu_list *e) {
    e->forw = x->forw;
    e->back = x;
    x->forw = e;
    e->forw->back = e;
}

/// Puts link e into the ring right before link x (at the end when x is the head).
static inline void zu_list_insert(struct zu_list *x, struct zu_list *e) {
    e->back = x->back;
    e->forw = x;
    x->back = e;
    e->back->forw = e;
}

/// Takes link e out of its ring and leaves its links null.
static inline void zu_list_dequeue(struct zu_list *e) {
    if (e->forw) e->forw->back = e->back;
    if (e->back) e->back->forw = e->forw;
    e->forw = NULL;
    e->back = NULL;
}

/// True when the list behind head hp has no element.
#define ZU_LIST_IS_EMPTY(hp) ((hp)->forw == (hp))

/// Walks the elements of the list behind head hp as records of type `structure`, front to back.
#define ZU_LIST_FOR(p, structure, hp)                                                \
    for ((p) = (struct structure *)((hp)->forw); (p) && (void *)(p) != (void *)(hp); \
         (p) = (struct structure *)(((struct zu_list *)(p))->forw))

/// Returns a new empty list head from zu_calloc.
ZU_EXPORT struct zu_list *zu_list_new(void);

/// Takes the first element out of the list and returns it; null when the list is empty.
ZU_EXPORT struct zu_list *zu_list_pop(struct zu_list *hp);

/// Number of elements of the list, the head not counted.
ZU_EXPORT int zu_list_len(const struct zu_list *hp);

/// Reverses the order of the list's elements in place.
ZU_EXPORT void zu_list_reverse(struct zu_list *hp);

/// Takes every element out of the list and frees it with zu_free; the head is left empty.
ZU_EXPORT void zu_list_free(struct zu_list *hp);

/// Checks the ring's links and that it has exactly one head; a fault is fatal.
ZU_EXPORT void zu_ck_list(const struct zu_list *hp, const char *str);

/// Checks the ring as zu_ck_list does and that every element carries the magic `magic`.
ZU_EXPORT void zu_ck_list_magic(const struct zu_list *hp, const char *str, uint32_t magic);

ZU_EXTERN_C_END

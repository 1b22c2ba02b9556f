// BoT regrouping: splitting a mesh into its edge-connected parts, grouping faces into patches
// by the axis their normals face, and concatenating meshes.

#include <math.h>
#include <string.h>
#include <tracer/prim/bot.h>
#include <zn/vmath.h>
#include <zu/bitv.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

namespace {

// Builds new meshes from the faces or the whole contents of given ones. For splitting and
// patching, the faces become records in one block, the records are strung on lists, and
// rt_bot_create turns a list into a mesh with its own compact vertex table. The results hang on a
// circular list that rt_bot_list_free releases. Both regroupings check the vertex indices before
// making the records, since later steps index the vertex array with them. Merging uses no records:
// it lays the arrays end to end and shifts the indices.
bool is_plate(unsigned char mode) { return mode == RT_BOT_PLATE || mode == RT_BOT_PLATE_NOCOS; }

// Unlinks e from its list; a broken link is a corrupted list.
void unlink_ref(struct zu_list *e) {
    ZU_ASSERT(e->forw != NULL && e->back != NULL);
    zu_list_dequeue(e);
}

// The head is a sentinel with a null bot, so a call that produces nothing still returns a head to
// be freed.
rt_bot_list *new_list_head() {
    auto *head = static_cast<rt_bot_list *>(zu_calloc(1, sizeof(rt_bot_list), "struct rt_bot_list"));
    ZU_LIST_INIT(&head->l);
    head->bot = NULL;
    return head;
}

void push_front_bot(rt_bot_list *head, rt_bot_internal *bot) {
    auto *e = static_cast<rt_bot_list *>(zu_calloc(1, sizeof(rt_bot_list), "struct rt_bot_list"));
    e->bot = bot;
    zu_list_append(&head->l, &e->l);
}

// Every face names a vertex of the mesh; otherwise a message and false.
bool faces_valid(const rt_bot_internal *bot, const char *who) {
    for (size_t i = 0; i < 3 * bot->num_faces; i++) {
        int v = bot->faces[i];
        if (v < 0 || (size_t)v >= bot->num_vertices) {
            zu_log("%s: face %zu names vertex %d, outside 0 through %zu\n", who, i / 3, v,
                   bot->num_vertices ? bot->num_vertices - 1 : 0);
            return false;
        }
    }
    return true;
}

// One record per face, all allocated together.
bot_face_ref *make_refs(const rt_bot_internal *bot, const char *label) {
    // The records share one allocation, so a record moves between lists by relinking and is not
    // freed by itself; the block goes in a single zu_free. The casts from a link back to its
    // record rely on the link sitting at the record's start.
    auto *refs =
        static_cast<bot_face_ref *>(zu_calloc(bot->num_faces, sizeof(bot_face_ref), label));
    for (size_t i = 0; i < bot->num_faces; i++) {
        for (int k = 0; k < 3; k++) refs[i].v[k] = bot->faces[3 * i + k];
        refs[i].i = (int)i;
    }
    return refs;
}

bool has_vertex(const bot_face_ref *f, int v) { return f->v[0] == v || f->v[1] == v || f->v[2] == v; }

// True when some side of a has both its ends among b's vertices.
bool share_edge(const bot_face_ref *a, const bot_face_ref *b) {
    // Corners are compared by index, not position, so two vertices at the same point with
    // different numbers do not join faces. Direction does not matter: for a = (0,1,2) and b =
    // (2,1,3) the side 1-2 matches.
    for (int k = 0; k < 3; k++)
        if (has_vertex(b, a->v[k]) && has_vertex(b, a->v[(k + 1) % 3])) return true;
    return false;
}

// Depth-first walk from the record at the front of `part`, moving every pending record that is
// edge-connected to it to the front of `part`.
void split_walk(struct zu_list *pending, struct zu_list *part, size_t num_faces) {
    // The stack holds the path back to the seed. One slot per face is enough, because a push
    // follows the removal of a record from pending, and the seed left before the walk began.
    auto **stack = static_cast<bot_face_ref **>(
        zu_calloc(num_faces, sizeof(bot_face_ref *), "rt_bot_split_func: stack"));
    size_t depth = 0;
    auto *cur = reinterpret_cast<bot_face_ref *>(part->forw);
    for (;;) {
        bot_face_ref *next = NULL;
        // The search starts again at the front after each move, and a face popped from the stack
        // is searched once more for neighbours not yet taken.
        for (struct zu_list *p = pending->forw; p != pending; p = p->forw) {
            ZU_ASSERT(p != NULL);
            auto *f = reinterpret_cast<bot_face_ref *>(p);
            if (share_edge(cur, f)) {
                next = f;
                break;
            }
        }
        if (next) {
            unlink_ref(&next->l);
            zu_list_append(part, &next->l);
            ZU_ASSERT(depth < num_faces);
            stack[depth++] = cur;
            cur = next;
        } else if (depth > 0) {
            cur = stack[--depth];
        } else {
            break;
        }
    }
    zu_free(stack, "rt_bot_split_func: stack");
}

}  // namespace

extern "C" struct rt_bot_internal *rt_bot_create(const struct rt_bot_internal *bot,
                                                 const struct zu_list *faces) {
    RT_BOT_CK_MAGIC(bot);
    auto *nb = static_cast<rt_bot_internal *>(
        zu_calloc(1, sizeof(rt_bot_internal), "struct rt_bot_internal"));
    nb->magic = bot->magic;
    nb->bot_mode = bot->bot_mode;
    nb->orientation = bot->orientation;
    nb->bot_flags = bot->bot_flags;

    size_t nf = 0;
    for (const struct zu_list *p = faces->forw; p != faces; p = p->forw) {
        ZU_ASSERT(p != NULL);
        nf++;
    }
    nb->num_faces = nf;
    if (nf == 0) return nb;

    size_t nv_src = bot->num_vertices;
    // vmap[new index] holds the source index, filled in order of first use. Faces (7,3,9) and
    // (9,3,4) give vmap 7,3,9,4 and new faces (0,1,2) and (2,1,3). The vertex array is sized for
    // the worst case and not shrunk, so num_vertices tells how much of it is in use.
    int *vmap = static_cast<int *>(zu_calloc(nv_src ? nv_src : 1, sizeof(int), "Bot vertices"));
    nb->vertices =
        static_cast<fastf_t *>(zu_calloc(nv_src ? 3 * nv_src : 3, sizeof(fastf_t), "Bot vertices"));
    nb->faces = static_cast<int *>(zu_calloc(3 * nf, sizeof(int), "Bot faces"));
    bool plate = is_plate(bot->bot_mode);
    if (plate) {
        nb->thickness = static_cast<fastf_t *>(zu_calloc(nf, sizeof(fastf_t), "Bot thickness"));
        nb->face_mode = zu_bitv_new(nf);
    }

    size_t nmap = 0;
    size_t j = 0;
    for (const struct zu_list *p = faces->forw; p != faces; p = p->forw, j++) {
        auto *f = reinterpret_cast<const bot_face_ref *>(p);
        for (int k = 0; k < 3; k++) {
            int v = f->v[k];
            size_t pos = 0;
            while (pos < nmap && vmap[pos] != v) pos++;
            if (pos == nmap) {
                // Callers check the indices first; an index out of range would read outside
                // the source vertices, so it is refused here as well.
                ZU_ASSERT(v >= 0 && (size_t)v < nv_src);
                vmap[nmap] = v;
                VMOVE(&nb->vertices[3 * nmap], &bot->vertices[3 * (size_t)v]);
                nmap++;
            }
            nb->faces[3 * j + k] = (int)pos;
        }
        if (plate) {
            // f->i is the face's number in the source and j its place in the list, so plate data
            // is read with the first and written with the second. Where the source has no value,
            // thickness stays 0 and the bit clear.
            size_t src = (size_t)f->i;
            if (bot->thickness && src < bot->num_faces) nb->thickness[j] = bot->thickness[src];
            if (bot->face_mode && src < zu_bitv_length(bot->face_mode) &&
                zu_bitv_test(bot->face_mode, src))
                zu_bitv_set(nb->face_mode, j);
        }
    }
    nb->num_vertices = nmap;
    zu_free(vmap, "rt_bot_create: vmap");
    return nb;
}

extern "C" struct rt_bot_list *rt_bot_split(const struct rt_bot_internal *bot) {
    RT_BOT_CK_MAGIC(bot);
    rt_bot_list *result = new_list_head();
    if (bot->num_faces < 2) return result;
    if (!faces_valid(bot, "rt_bot_split")) return result;

    bot_face_ref *refs = make_refs(bot, "rt_bot_split: alltpp");
    struct zu_list pending, part;
    ZU_LIST_INIT(&pending);
    ZU_LIST_INIT(&part);
    for (size_t i = 0; i < bot->num_faces; i++) zu_list_append(&pending, &refs[i].l);

    bool first = true;
    // Each pass takes one seed and moves its whole connected part out of pending, so there is one
    // pass per part. Records were added at the front, so the seed is the highest-numbered face
    // left.
    while (!ZU_LIST_IS_EMPTY(&pending)) {
        struct zu_list *seed = pending.forw;
        unlink_ref(seed);
        zu_list_append(&part, seed);
        split_walk(&pending, &part, bot->num_faces);
        // A mesh that is all one part gives no BoT.
        if (!(first && ZU_LIST_IS_EMPTY(&pending)))
            push_front_bot(result, rt_bot_create(bot, &part));
        first = false;
        ZU_LIST_INIT(&part);
    }
    zu_free(refs, "rt_bot_split: alltpp");
    return result;
}

extern "C" struct rt_bot_list *rt_bot_patches(const struct rt_bot_internal *bot) {
    RT_BOT_CK_MAGIC(bot);
    rt_bot_list *result = new_list_head();
    if (bot->num_faces < 2) return result;
    if (!faces_valid(bot, "rt_bot_patches")) return result;

    static const fastf_t dirs[6][3] = {{-1, 0, 0}, {1, 0, 0},  {0, -1, 0},
                                       {0, 1, 0},  {0, 0, -1}, {0, 0, 1}};
    bot_face_ref *refs = make_refs(bot, "patches alltpp");
    struct zu_list lists[6];
    for (auto &l : lists) ZU_LIST_INIT(&l);

    // The normal comes from the stored corner order; the orientation field is not consulted. A
    // normal of (0.6, 0, 0.8) scores 0.6 at index 1 and 0.8 at index 5, so it joins the +z list.
    // Faces in one patch need not touch.
    for (size_t i = 0; i < bot->num_faces; i++) {
        const fastf_t *a = &bot->vertices[3 * (size_t)refs[i].v[0]];
        const fastf_t *b = &bot->vertices[3 * (size_t)refs[i].v[1]];
        const fastf_t *c = &bot->vertices[3 * (size_t)refs[i].v[2]];
        vect_t ab, ac, n;
        VSUB2(ab, b, a);
        VSUB2(ac, c, a);
        VCROSS(n, ab, ac);
        VUNITIZE(n);
        fastf_t best = 0.0;
        int choice = 0;  // ties and a zero normal go to the earlier direction
        for (int d = 0; d < 6; d++) {
            fastf_t dot = VDOT(n, dirs[d]);
            if (dot > best) {
                best = dot;
                choice = d;
            }
        }
        zu_list_append(&lists[choice], &refs[i].l);
    }

    // Unlike rt_bot_split, a mesh whose faces all fall in one list still gives a BoT here. Pushing
    // at the front puts the later directions first in the result.
    for (auto &l : lists)
        if (!ZU_LIST_IS_EMPTY(&l)) push_front_bot(result, rt_bot_create(bot, &l));
    for (auto &l : lists) ZU_LIST_INIT(&l);
    zu_free(refs, "rt_bot_patches: alltpp");
    return result;
}

extern "C" void rt_bot_list_free(struct rt_bot_list *headRblp, int fbots) {
    if (!headRblp) return;
    ZU_CK_MAGIC(&headRblp->l, ZU_LIST_HEAD_MAGIC, "zu_list");
    while (!ZU_LIST_IS_EMPTY(&headRblp->l)) {
        struct zu_list *p = headRblp->l.forw;
        unlink_ref(p);
        auto *e = reinterpret_cast<rt_bot_list *>(p);
        // With fbots zero the meshes outlive the list, so the caller must have kept their pointers
        // or they can no longer be reached.
        if (fbots && e->bot) {
            rt_bot_internal_free(e->bot);
            zu_free(e->bot, "rt_bot_list_free: bot");
        }
        zu_free(e, "rt_bot_list_free: rblp");
    }
    zu_free(headRblp, "rt_bot_list_free: headRblp");
}

extern "C" struct rt_bot_internal *rt_bot_merge(size_t num_bots,
                                                const struct rt_bot_internal *const *bots) {
    auto *out = static_cast<rt_bot_internal *>(
        zu_calloc(1, sizeof(rt_bot_internal), "struct rt_bot_internal"));
    out->magic = RT_BOT_INTERNAL_MAGIC;
    out->bot_mode = 0;
    out->orientation = RT_BOT_UNORIENTED;
    out->bot_flags = 0;
    if (num_bots == 0) return out;

    size_t nv = 0, nf = 0;
    for (size_t i = 0; i < num_bots; i++) {
        RT_BOT_CK_MAGIC(bots[i]);
        nv += bots[i]->num_vertices;
        nf += bots[i]->num_faces;
    }
    // The first nonzero mode becomes the mode of the result, and later differing ones are only
    // logged. Flags are gathered from all inputs but limited to the two normal bits, so
    // RT_BOT_USE_FLOATS does not carry over.
    for (size_t i = 0; i < num_bots; i++) {
        const rt_bot_internal *b = bots[i];
        if (out->bot_mode == 0)
            out->bot_mode = b->bot_mode;
        else if (b->bot_mode != out->bot_mode)
            zu_log("rt_bot_merge(): Warning: not all bots share same mode\n");
        out->bot_flags |= b->bot_flags & (RT_BOT_HAS_SURFACE_NORMALS | RT_BOT_USE_NORMALS);
    }

    out->num_vertices = nv;
    out->num_faces = nf;
    if (nv) out->vertices = static_cast<fastf_t *>(zu_calloc(3 * nv, sizeof(fastf_t), "verts"));
    if (nf) out->faces = static_cast<int *>(zu_calloc(3 * nf, sizeof(int), "verts"));
    // Plate data follows the mode of the result, not of each input: a plate mesh loses its
    // thicknesses when the first mode found is a solid one.
    bool plate = is_plate(out->bot_mode);
    if (plate && nf) {
        out->thickness = static_cast<fastf_t *>(zu_calloc(nf, sizeof(fastf_t), "thickness"));
        out->face_mode = zu_bitv_new(nf);
    }

    size_t vdone = 0, fdone = 0;
    // vdone and fdone count what earlier meshes contributed. After a mesh of 4 vertices, a face
    // (0,1,2) of the next becomes (4,5,6). Coincident vertices of two meshes stay separate. Both
    // offsets may move only after the mesh's faces are written.
    for (size_t i = 0; i < num_bots; i++) {
        const rt_bot_internal *b = bots[i];
        if (b->num_vertices)
            memcpy(&out->vertices[3 * vdone], b->vertices, 3 * b->num_vertices * sizeof(fastf_t));
        for (size_t f = 0; f < b->num_faces; f++) {
            for (int k = 0; k < 3; k++)
                out->faces[3 * (fdone + f) + k] = b->faces[3 * f + k] + (int)vdone;
            if (plate && nf) {
                if (b->thickness) out->thickness[fdone + f] = b->thickness[f];
                if (b->face_mode && f < zu_bitv_length(b->face_mode) &&
                    zu_bitv_test(b->face_mode, f))
                    zu_bitv_set(out->face_mode, fdone + f);
            }
        }
        if (out->bot_flags == RT_BOT_HAS_SURFACE_NORMALS)
            zu_log("not yet copying surface normals\n");
        vdone += b->num_vertices;
        fdone += b->num_faces;
    }
    return out;
}

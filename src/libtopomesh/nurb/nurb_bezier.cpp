// Decomposition of NURBS surfaces and curves into Bezier pieces.
#include <topomesh/nurb_eval.h>
#include <zu/bomb.h>
#include <zu/list.h>

// Returns the direction that still needs splitting, 0 for u or 1 for v, and -1 when neither does.
// It counts knots only: at order 4, 8 knots pass and 9 ask for a split. u is finished before v is
// looked at.
int nmg_bez_check(const struct face_g_snurb *srf) {
    ZU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    if (srf->u.k_size > 2 * srf->order[0]) return 0;
    if (srf->v.k_size > 2 * srf->order[1]) return 1;
    return -1;
}

// Returns 1 when the surface was already Bezier and a copy was added, 0 when it had to be split.
// The original is left alone either way.
int nmg_nurb_bezier(struct zu_list *bezier_hd, const struct face_g_snurb *orig_surf) {
    ZU_CK_MAGIC(orig_surf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    int dir = nmg_bez_check(orig_surf);
    if (dir == -1) {
        struct face_g_snurb *copy = nmg_nurb_scopy(orig_surf);
        zu_list_append(bezier_hd, &copy->l);
        return 1;
    }
    struct zu_list work;
    ZU_LIST_INIT(&work);
    nmg_nurb_s_split(&work, orig_surf, dir);
    while (!ZU_LIST_IS_EMPTY(&work)) {
        struct face_g_snurb *srf = (struct face_g_snurb *)work.forw;
        zu_list_dequeue(&srf->l);
        dir = nmg_bez_check(srf);
        if (dir == -1) {
            // Finished patches go to the front of the caller's list.
            zu_list_append(bezier_hd, &srf->l);
        } else {
            // Both parts go back on the work list, so the patch they came from can be freed.
            nmg_nurb_s_split(&work, srf, dir);
            nmg_nurb_free_snurb(srf);
        }
    }
    return 0;
}

// Inner knots must equal an end knot exactly, without tolerance; fewer than three knots have no
// inner one.
int nurb_crv_is_bezier(const struct edge_g_cnurb *crv) {
    ZU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    const int n = crv->k.k_size;
    if (n < 3) return 1;
    const fastf_t first = crv->k.knots[0], last = crv->k.knots[n - 1];
    for (int i = 1; i < n - 1; i++)
        if (crv->k.knots[i] != first && crv->k.knots[i] != last) return 0;
    return 1;
}

// Cuts a copy at its first inner knot until none is left. Pieces are added at the front, so the
// list ends up with the last piece of the curve first.
void nurb_c_to_bezier(struct zu_list *clist, const struct edge_g_cnurb *crv) {
    ZU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    struct edge_g_cnurb *cur = nmg_nurb_crv_copy(crv);
    for (;;) {
        const int n = cur->k.k_size;
        const fastf_t first = cur->k.knots ? cur->k.knots[0] : 0.0;
        const fastf_t last = cur->k.knots ? cur->k.knots[n - 1] : 0.0;
        int cut = -1;
        for (int i = 1; i < n - 1; i++)
            if (cur->k.knots[i] != first && cur->k.knots[i] != last) {
                cut = i;
                break;
            }
        if (cut < 0) break;
        struct edge_g_cnurb *lo = nmg_nurb_c_xsplit(cur, cur->k.knots[cut]);
        // hi is reached through lo's link, so it must be read and unlinked before lo moves to
        // clist.
        struct edge_g_cnurb *hi = (struct edge_g_cnurb *)lo->l.forw;
        nmg_nurb_free_cnurb(cur);
        zu_list_dequeue(&hi->l);
        zu_list_append(clist, &lo->l);
        cur = hi;
    }
    zu_list_append(clist, &cur->l);
}

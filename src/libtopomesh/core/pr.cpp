// Printers of NMG records to the log, with one shared indentation buffer.
#include <string.h>
#include <sys/types.h>
#include <topomesh/nmg_pr.h>
#include <zu/log.h>
#include <zu/str.h>

namespace {

// The indentation of the printer that is running: each nested printer adds three blanks while it
// runs and removes them before it returns. Process-wide; only one thread may print at a time.
char pr_padstr[128];

// Settles the prefix `h` of a printer into pr_padstr; returns whether three blanks were added.
bool enter_prefix(const char *h) {
    if (!h) {
        pr_padstr[0] = '\0';
        return false;
    }
    const uintptr_t at = (uintptr_t)h, buf = (uintptr_t)pr_padstr;
    if (at < buf || at >= buf + sizeof(pr_padstr)) {
        zu_strlcpym(pr_padstr, h, 64, "nmg_pr prefix");
        return false;
    }
    if (strlen(pr_padstr) <= 123) {
        zu_strlcatm(pr_padstr, "   ", sizeof(pr_padstr), "nmg_pr prefix");
        return true;
    }
    return false;
}

void leave_prefix(bool added) {
    if (added) pr_padstr[strlen(pr_padstr) - 3] = '\0';
}

// Settles the prefix for the lifetime of one printer call.
class Prefix {
  public:
    explicit Prefix(const char *h) : added_(enter_prefix(h)) {}
    ~Prefix() { leave_prefix(added_); }
    Prefix(const Prefix &) = delete;
    Prefix &operator=(const Prefix &) = delete;
    const char *h() const { return pr_padstr; }

  private:
    bool added_;
};

inline uint32_t magic_at(const void *p) {
    return p ? *static_cast<const uint32_t *>(p) : 0;
}

// Short orientation names of the full printers.
const char *orient_short(int orientation) {
    switch ((unsigned)orientation) {
        case OT_NONE:
            return "NONE";
        case OT_SAME:
            return "SAME";
        case OT_OPPOSITE:
            return "OPPOSITE";
        case OT_UNSPEC:
            return "UNSPEC";
        case OT_BOOLPLACE:
            return "BOOLPLACE";
        default:
            return "BOGUS!!!";
    }
}

// Number of coordinates of a control point with point-type word `pt_type`.
inline int coords_of(int pt_type) {
    return pt_type >> 5;
}

}  // namespace

const char *nmg_orientation(int orientation) {
    switch ((unsigned)orientation) {
        case OT_NONE:
            return "OT_NONE";
        case OT_SAME:
            return "OT_SAME";
        case OT_OPPOSITE:
            return "OT_OPPOSITE";
        case OT_UNSPEC:
            return "OT_UNSPEC";
        case OT_BOOLPLACE:
            return "OT_BOOLPLACE";
        default:
            return "OT_IS_BOGUS!!";
    }
}

void nmg_pr_orient(int orientation, const char *h) {
    zu_log("%s%8s orientation\n", h ? h : "", orient_short(orientation));
}

void nmg_pr_m(const struct model *m) {
    zu_log("MODEL %p\n", (const void *)m);
    if (magic_at(m) != NMG_MODEL_MAGIC) {
        zu_log("bad model magic\n");
        return;
    }
    zu_log("%ld maxindex\n", (long)m->maxindex);
    const struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        nmg_pr_r(r, nullptr);
    }
}

void nmg_pr_r(const struct nmgregion *r, const char *h) {
    zu_log("REGION %p\n", (const void *)r);
    Prefix p(h);
    if (magic_at(r) != NMG_REGION_MAGIC) {
        zu_log("bad region magic\n");
        return;
    }
    zu_log("%p m_p\n", (const void *)r->m_p);
    zu_log("%p l.forw\n", (const void *)r->l.forw);
    zu_log("%p l.back\n", (const void *)r->l.back);
    zu_log("%p ra_p\n", (const void *)r->ra_p);
    const struct shell *s;
    ZU_LIST_FOR(s, shell, &r->s_hd) {
        nmg_pr_s(s, p.h());
    }
}

void nmg_pr_s(const struct shell *s, const char *h) {
    Prefix p(h);
    zu_log("%sSHELL %p\n", p.h(), (const void *)s);
    if (magic_at(s) != NMG_SHELL_MAGIC) {
        zu_log("bad shell magic\n");
        return;
    }
    zu_log("%s%p r_p\n", p.h(), (const void *)s->r_p);
    zu_log("%s%p l.forw\n", p.h(), (const void *)s->l.forw);
    zu_log("%s%p l.back\n", p.h(), (const void *)s->l.back);
    zu_log("%s%p sa_p\n", p.h(), (const void *)s->sa_p);
    if (s->sa_p) nmg_pr_sa(s->sa_p, p.h());
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        nmg_pr_fu(fu, p.h());
    }
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &s->lu_hd) {
        nmg_pr_lu(lu, p.h());
    }
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &s->eu_hd) {
        nmg_pr_eu(eu, p.h());
    }
    if (s->vu_p) nmg_pr_vu(s->vu_p, p.h());
}

void nmg_pr_sa(const struct shell_a *sa, const char *h) {
    Prefix p(h);
    zu_log("%sSHELL_A %p\n", p.h(), (const void *)sa);
    if (magic_at(sa) != NMG_SHELL_A_MAGIC) {
        zu_log("bad shell_a magic\n");
        return;
    }
    zu_log("%s%f %f %f Min\n", p.h(), sa->min_pt[0], sa->min_pt[1], sa->min_pt[2]);
    zu_log("%s%f %f %f Max\n", p.h(), sa->max_pt[0], sa->max_pt[1], sa->max_pt[2]);
}

void nmg_pr_fu(const struct faceuse *fu, const char *h) {
    NMG_CK_FACEUSE(fu);
    Prefix p(h);
    zu_log("%sFACEUSE %p\n", p.h(), (const void *)fu);
    zu_log("%s%p s_p\n", p.h(), (const void *)fu->s_p);
    zu_log("%s%p l.forw\n", p.h(), (const void *)fu->l.forw);
    zu_log("%s%p l.back\n", p.h(), (const void *)fu->l.back);
    zu_log("%s%p fumate_p\n", p.h(), (const void *)fu->fumate_p);
    nmg_pr_orient(fu->orientation, p.h());
    zu_log("%s%p f_p\n", p.h(), (const void *)fu->f_p);
    if (fu->f_p) nmg_pr_f(fu->f_p, p.h());
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        nmg_pr_lu(lu, p.h());
    }
}

void nmg_pr_f(const struct face *f, const char *h) {
    NMG_CK_FACE(f);
    Prefix p(h);
    zu_log("%sFACE %p\n", p.h(), (const void *)f);
    zu_log("%s%p fu_p\n", p.h(), (const void *)f->fu_p);
    zu_log("%s%p g.magic_p\n", p.h(), (const void *)f->g.magic_p);
    zu_log("%s%f %f %f Min\n", p.h(), f->min_pt[0], f->min_pt[1], f->min_pt[2]);
    zu_log("%s%f %f %f Max\n", p.h(), f->max_pt[0], f->max_pt[1], f->max_pt[2]);
    zu_log("%s%d Flip\n", p.h(), f->flip);
    if (f->g.magic_p) nmg_pr_fg(f->g.magic_p, p.h());
}

void nmg_pr_fg(const uint32_t *magic, const char *h) {
    Prefix p(h);
    switch (magic_at(magic)) {
        case NMG_FACE_G_PLANE_MAGIC: {
            const struct face_g_plane *fg = (const struct face_g_plane *)magic;
            zu_log("%sFACE_G_PLANE %p\n", p.h(), (const void *)fg);
            zu_log("%s%fX + %fY + %fZ = %f\n", p.h(), fg->N[0], fg->N[1], fg->N[2], fg->N[3]);
            break;
        }
        case NMG_FACE_G_SNURB_MAGIC: {
            const struct face_g_snurb *fg = (const struct face_g_snurb *)magic;
            zu_log("%sFACE_G_SNURB %p\n", p.h(), (const void *)fg);
            zu_log("%s  order (%d, %d)\n", p.h(), fg->order[0], fg->order[1]);
            zu_log("%s  U knots: size=%d", p.h(), fg->u.k_size);
            for (int i = 0; i < fg->u.k_size; i++) zu_log(" %f", fg->u.knots[i]);
            zu_log("\n%s  V knots: size=%d", p.h(), fg->v.k_size);
            for (int i = 0; i < fg->v.k_size; i++) zu_log(" %f", fg->v.knots[i]);
            zu_log("\n%s  Mesh size = (%d X %d), pt_type = %d\n", p.h(), fg->s_size[0],
                   fg->s_size[1], fg->pt_type);
            const int ncoords = coords_of(fg->pt_type);
            const fastf_t *pt = fg->ctl_points;
            for (int row = 0; row < fg->s_size[0]; row++) {
                zu_log("%s  ", p.h());
                for (int col = 0; col < fg->s_size[1]; col++) {
                    zu_log(" (%s ", p.h());
                    for (int k = 0; k < ncoords; k++) zu_log("%f ", *pt++);
                    zu_log(")");
                }
                zu_log("\n");
            }
            break;
        }
        default:
            zu_bomb("nmg_pr_fg() bad magic\n");
    }
}

void nmg_pr_lu(const struct loopuse *lu, const char *h) {
    NMG_CK_LOOPUSE(lu);
    Prefix p(h);
    zu_log("%sLOOPUSE %p\n", p.h(), (const void *)lu);
    switch (magic_at(lu->up.magic_p)) {
        case NMG_SHELL_MAGIC:
            zu_log("%s%p up.s_p\n", p.h(), (const void *)lu->up.s_p);
            break;
        case NMG_FACEUSE_MAGIC:
            zu_log("%s%p up.fu_p\n", p.h(), (const void *)lu->up.fu_p);
            break;
        default:
            zu_log("Bad loopuse parent magic\n");
            return;
    }
    zu_log("%s%p l.forw\n", p.h(), (const void *)lu->l.forw);
    zu_log("%s%p l.back\n", p.h(), (const void *)lu->l.back);
    zu_log("%s%p lumate_p\n", p.h(), (const void *)lu->lumate_p);
    nmg_pr_orient(lu->orientation, p.h());
    zu_log("%s%p l_p\n", p.h(), (const void *)lu->l_p);
    if (lu->l_p) nmg_pr_l(lu->l_p, p.h());
    zu_log("%s%8x down_hd.magic\n", p.h(), lu->down_hd.magic);
    zu_log("%s%p down_hd.forw\n", p.h(), (const void *)lu->down_hd.forw);
    zu_log("%s%p down_hd.back\n", p.h(), (const void *)lu->down_hd.back);
    switch (NMG_LU_CHILD_MAGIC(lu)) {
        case NMG_VERTEXUSE_MAGIC:
            zu_log("%s%p down_hd->forw (vu)\n", p.h(), (const void *)lu->down_hd.forw);
            nmg_pr_vu((const struct vertexuse *)lu->down_hd.forw, p.h());
            break;
        case NMG_EDGEUSE_MAGIC: {
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                nmg_pr_eu(eu, p.h());
            }
            break;
        }
        default:
            zu_log("bad loopuse child magic\n");
    }
}

void nmg_pr_l(const struct loop *l, const char *h) {
    NMG_CK_LOOP(l);
    Prefix p(h);
    zu_log("%sLOOP %p\n", p.h(), (const void *)l);
    zu_log("%s%p lu_p\n", p.h(), (const void *)l->lu_p);
    zu_log("%s%p lg_p\n", p.h(), (const void *)l->lg_p);
    if (l->lg_p) nmg_pr_lg(l->lg_p, p.h());
}

void nmg_pr_lg(const struct loop_a *lg, const char *h) {
    NMG_CK_LOOP_A(lg);
    Prefix p(h);
    zu_log("%sLOOP_A %p\n", p.h(), (const void *)lg);
    zu_log("%s%f %f %f Min\n", p.h(), lg->min_pt[0], lg->min_pt[1], lg->min_pt[2]);
    zu_log("%s%f %f %f Max\n", p.h(), lg->max_pt[0], lg->max_pt[1], lg->max_pt[2]);
}

void nmg_pr_eu(const struct edgeuse *eu, const char *h) {
    NMG_CK_EDGEUSE(eu);
    Prefix p(h);
    zu_log("%sEDGEUSE %p\n", p.h(), (const void *)eu);
    switch (magic_at(eu->up.magic_p)) {
        case NMG_SHELL_MAGIC:
            zu_log("%s%p up.s_p\n", p.h(), (const void *)eu->up.s_p);
            break;
        case NMG_LOOPUSE_MAGIC:
            zu_log("%s%p up.lu_p\n", p.h(), (const void *)eu->up.lu_p);
            break;
        default:
            zu_log("bad edgeuse parent magic\n");
            return;
    }
    zu_log("%s%p l.forw\n", p.h(), (const void *)eu->l.forw);
    zu_log("%s%p l.back\n", p.h(), (const void *)eu->l.back);
    zu_log("%s%p eumate_p\n", p.h(), (const void *)eu->eumate_p);
    zu_log("%s%p radial_p\n", p.h(), (const void *)eu->radial_p);
    nmg_pr_orient(eu->orientation, p.h());
    zu_log("%s%p e_p\n", p.h(), (const void *)eu->e_p);
    zu_log("%s%p vu_p\n", p.h(), (const void *)eu->vu_p);
    zu_log("%s%p g.magic_p\n", p.h(), (const void *)eu->g.magic_p);
    nmg_pr_e(eu->e_p, p.h());
    nmg_pr_vu(eu->vu_p, p.h());
    if (eu->g.magic_p) nmg_pr_eg(eu->g.magic_p, p.h());
}

void nmg_pr_e(const struct edge *e, const char *h) {
    NMG_CK_EDGE(e);
    Prefix p(h);
    zu_log("%sEDGE %p\n", p.h(), (const void *)e);
    zu_log("%s%p eu_p\n", p.h(), (const void *)e->eu_p);
}

void nmg_pr_eg(const uint32_t *eg_magic_p, const char *h) {
    NMG_CK_EDGE_G_EITHER(eg_magic_p);
    Prefix p(h);
    if (*eg_magic_p == NMG_EDGE_G_LSEG_MAGIC) {
        const struct edge_g_lseg *eg = (const struct edge_g_lseg *)eg_magic_p;
        zu_log("%sEDGE_G_LSEG %p pt:(%f %f %f)\n", p.h(), (const void *)eg, eg->e_pt[0],
               eg->e_pt[1], eg->e_pt[2]);
        zu_log("%s       eu uses=%d  dir:(%f %f %f)\n", p.h(), zu_list_len(&eg->eu_hd2),
               eg->e_dir[0], eg->e_dir[1], eg->e_dir[2]);
        return;
    }
    const struct edge_g_cnurb *eg = (const struct edge_g_cnurb *)eg_magic_p;
    zu_log("%sEDGE_G_CNURB %p\n", p.h(), (const void *)eg);
    zu_log("%s  order=%d, %d ctl pts, pt_type=%d\n", p.h(), eg->order, eg->c_size, eg->pt_type);
    zu_log("%s  knot vector (len=%d):", p.h(), eg->k.k_size);
    for (int i = 0; i < eg->k.k_size; i++) zu_log(" %f", eg->k.knots[i]);
    zu_log("\n");
    zu_log("%s  control points: ", p.h());
    const int ncoords = coords_of(eg->pt_type);
    const fastf_t *pt = eg->ctl_points;
    for (int i = 0; i < eg->c_size; i++) {
        zu_log("(");
        for (int k = 0; k < ncoords; k++) zu_log("%f ", *pt++);
        zu_log(")");
    }
    zu_log("\n");
}

void nmg_pr_vu(const struct vertexuse *vu, const char *h) {
    NMG_CK_VERTEXUSE(vu);
    Prefix p(h);
    zu_log("%sVERTEXUSE %p\n", p.h(), (const void *)vu);
    switch (magic_at(vu->up.magic_p)) {
        case NMG_EDGEUSE_MAGIC:
            zu_log("%s%p up.eu_p\n", p.h(), (const void *)vu->up.eu_p);
            break;
        case NMG_SHELL_MAGIC:
            zu_log("%s%p up.s_p\n", p.h(), (const void *)vu->up.s_p);
            break;
        case NMG_LOOPUSE_MAGIC:
            zu_log("%s%p up.lu_p\n", p.h(), (const void *)vu->up.lu_p);
            break;
        default:
            zu_log("bad vertexuse parent magic\n");
            return;
    }
    zu_log("%s%p l.forw\n", p.h(), (const void *)vu->l.forw);
    zu_log("%s%p l.back\n", p.h(), (const void *)vu->l.back);
    if (vu->a.magic_p) {
        switch (*vu->a.magic_p) {
            case NMG_VERTEXUSE_A_CNURB_MAGIC:
                zu_log("%s%p a.cnurb_p\n", p.h(), (const void *)vu->a.cnurb_p);
                break;
            case NMG_VERTEXUSE_A_PLANE_MAGIC:
                zu_log("%s%p a.plane_p\n", p.h(), (const void *)vu->a.plane_p);
                zu_log("%s normal: %f %f %f\n", p.h(), vu->a.plane_p->N[0], vu->a.plane_p->N[1],
                       vu->a.plane_p->N[2]);
                break;
            default:
                break;
        }
    }
    zu_log("%s%p v_p\n", p.h(), (const void *)vu->v_p);
    nmg_pr_v(vu->v_p, p.h());
    if (vu->a.magic_p) nmg_pr_vua(vu->a.magic_p, p.h());
}

void nmg_pr_vua(const uint32_t *magic_p, const char *h) {
    Prefix p(h);
    zu_log("%sVERTEXUSE_A %p\n", p.h(), (const void *)magic_p);
    if (!magic_p) {
        zu_log("bad vertexuse_a magic\n");
        return;
    }
    switch (*magic_p) {
        case NMG_VERTEXUSE_A_PLANE_MAGIC: {
            const struct vertexuse_a_plane *a = (const struct vertexuse_a_plane *)magic_p;
            zu_log("%s N=(%g, %g, %g)\n", p.h(), a->N[0], a->N[1], a->N[2]);
            break;
        }
        case NMG_VERTEXUSE_A_CNURB_MAGIC: {
            const struct vertexuse_a_cnurb *a = (const struct vertexuse_a_cnurb *)magic_p;
            zu_log("%s param=(%g, %g, %g)\n", p.h(), a->param[0], a->param[1], a->param[2]);
            break;
        }
        default:
            break;
    }
}

void nmg_pr_v(const struct vertex *v, const char *h) {
    NMG_CK_VERTEX(v);
    Prefix p(h);
    zu_log("%sVERTEX %p\n", p.h(), (const void *)v);
    zu_log("%s   vu_hd %p\n", p.h(), (const void *)&v->vu_hd);
    zu_log("%s%p vu_hd.forw\n", p.h(), (const void *)v->vu_hd.forw);
    zu_log("%s%p vu_hd.back\n", p.h(), (const void *)v->vu_hd.back);
    zu_log("%s%p vg_p\n", p.h(), (const void *)v->vg_p);
    if (v->vg_p) nmg_pr_vg(v->vg_p, p.h());
}

void nmg_pr_vg(const struct vertex_g *vg, const char *h) {
    NMG_CK_VERTEX_G(vg);
    Prefix p(h);
    zu_log("%sVERTEX_G %p %f %f %f = XYZ coord\n", p.h(), (const void *)vg, vg->coord[0],
           vg->coord[1], vg->coord[2]);
}

void nmg_pr_s_briefly(const struct shell *s, const char *h) {
    Prefix p(h);
    zu_log("%sSHELL %p\n", p.h(), (const void *)s);
    if (magic_at(s) != NMG_SHELL_MAGIC) {
        zu_log("bad shell magic\n");
        return;
    }
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        nmg_pr_fu_briefly(fu, p.h());
    }
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &s->lu_hd) {
        nmg_pr_lu_briefly(lu, p.h());
    }
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &s->eu_hd) {
        nmg_pr_eu_briefly(eu, p.h());
    }
    if (s->vu_p) nmg_pr_vu_briefly(s->vu_p, p.h());
}

void nmg_pr_fu_briefly(const struct faceuse *fu, const char *h) {
    NMG_CK_FACEUSE(fu);
    Prefix p(h);
    const struct face *f = fu->f_p;
    if (f && magic_at(f->g.magic_p) == NMG_FACE_G_PLANE_MAGIC) {
        const struct face_g_plane *fg = f->g.plane_p;
        zu_log("%sFACEUSE %p (%s) f_p=%p fg=%p flip=%d pl= %f %f %f %f\n", p.h(), (const void *)fu,
               nmg_orientation(fu->orientation), (const void *)f, (const void *)fg, f->flip,
               fg->N[0], fg->N[1], fg->N[2], fg->N[3]);
    } else {
        zu_log("%sFACEUSE %p (%s) f_p=%p\n", p.h(), (const void *)fu,
               nmg_orientation(fu->orientation), (const void *)f);
    }
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        nmg_pr_lu_briefly(lu, p.h());
    }
}

void nmg_pr_lu_briefly(const struct loopuse *lu, const char *h) {
    NMG_CK_LOOPUSE(lu);
    Prefix p(h);
    zu_log("%sLOOPUSE %p, lumate_p=%p (%s) \n", p.h(), (const void *)lu, (const void *)lu->lumate_p,
           nmg_orientation(lu->orientation));
    switch (NMG_LU_CHILD_MAGIC(lu)) {
        case NMG_VERTEXUSE_MAGIC:
            zu_log("%s%p down_hd->forw (vu)\n", p.h(), (const void *)lu->down_hd.forw);
            nmg_pr_vu_briefly((const struct vertexuse *)lu->down_hd.forw, p.h());
            break;
        case NMG_EDGEUSE_MAGIC: {
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                nmg_pr_eu_briefly(eu, p.h());
            }
            break;
        }
        default:
            zu_log("bad loopuse child magic\n");
    }
}

void nmg_pr_eu_briefly(const struct edgeuse *eu, const char *h) {
    NMG_CK_EDGEUSE(eu);
    Prefix p(h);
    zu_log("%sEDGEUSE %p, g=%p, e_p=%p\n", p.h(), (const void *)eu, (const void *)eu->g.magic_p,
           (const void *)eu->e_p);
    nmg_pr_vu_briefly(eu->vu_p, p.h());
}

void nmg_pr_vu_briefly(const struct vertexuse *vu, const char *h) {
    NMG_CK_VERTEXUSE(vu);
    const struct vertex *v = vu->v_p;
    NMG_CK_VERTEX(v);
    Prefix p(h);
    if (!v->vg_p) {
        zu_log("%sVERTEXUSE %p, v=%p\n", p.h(), (const void *)vu, (const void *)v);
        return;
    }
    const struct vertex_g *vg = v->vg_p;
    NMG_CK_VERTEX_G(vg);
    zu_log("%sVERTEXUSE %p, v=%p, %f %f %f\n", p.h(), (const void *)vu, (const void *)v,
           vg->coord[0], vg->coord[1], vg->coord[2]);
}

void nmg_pr_eu_endpoints(const struct edgeuse *eu, const char *h) {
    NMG_CK_EDGEUSE(eu);
    const struct vertex_g *vg1 = eu->vu_p->v_p->vg_p;
    const struct vertex_g *vg2 = eu->eumate_p->vu_p->v_p->vg_p;
    NMG_CK_VERTEX_G(vg1);
    NMG_CK_VERTEX_G(vg2);
    Prefix p(h);
    zu_log("%sEDGEUSE %p\n%s  (%g, %g, %g) -- (%g, %g, %g)\n", p.h(), (const void *)eu, p.h(),
           vg1->coord[0], vg1->coord[1], vg1->coord[2], vg2->coord[0], vg2->coord[1],
           vg2->coord[2]);
}

void nmg_euprint(const char *str, const struct edgeuse *eu) {
    NMG_CK_EDGEUSE(eu);
    NMG_CK_VERTEXUSE(eu->vu_p);
    NMG_CK_VERTEX(eu->vu_p->v_p);
    NMG_CK_VERTEX_G(eu->vu_p->v_p->vg_p);
    const struct edgeuse *mate = eu->eumate_p;
    NMG_CK_EDGEUSE(mate);
    NMG_CK_VERTEXUSE(mate->vu_p);
    NMG_CK_VERTEX(mate->vu_p->v_p);
    NMG_CK_VERTEX_G(mate->vu_p->v_p->vg_p);
    const fastf_t *a = eu->vu_p->v_p->vg_p->coord;
    const fastf_t *b = mate->vu_p->v_p->vg_p->coord;
    zu_log("%s (%g, %g, %g -> %g, %g, %g)\n", str, a[0], a[1], a[2], b[0], b[1], b[2]);
}

void nmg_pr_ptbl(const char *title, const struct zu_ptbl *tbl, int verbose) {
    ZU_CK_MAGIC(tbl, ZU_PTBL_MAGIC, "zu_ptbl");
    zu_log("%s: zu_ptbl array with %zu entries\n", title, (size_t)tbl->count);
    if (!verbose) return;
    for (int64_t i = 0; i < tbl->count; i++) {
        const void *entry = tbl->buffer[i];
        if (!entry) {
            zu_log("  %p NULL entry\n", entry);
            continue;
        }
        switch (*(const uint32_t *)entry) {
            case NMG_VERTEXUSE_MAGIC:
                zu_log("  %p vertexuse v=%p\n", entry,
                       (const void *)((const struct vertexuse *)entry)->v_p);
                break;
            case NMG_EDGEUSE_MAGIC: {
                const struct edgeuse *eu = (const struct edgeuse *)entry;
                const struct zu_list *next = eu->l.forw;
                if (next->magic == ZU_LIST_HEAD_MAGIC) next = next->forw;
                zu_log("  %p edgeuse vu=%p, far vu=%p\n", entry, (const void *)eu->vu_p,
                       (const void *)((const struct edgeuse *)next)->vu_p);
                break;
            }
            default:
                zu_log("  %p %s\n", entry, zu_identify_magic(*(const uint32_t *)entry));
        }
    }
}

void nmg_pr_ptbl_vert_list(const char *str, const struct zu_ptbl *tbl, const fastf_t *mag) {
    zu_log("nmg_pr_ptbl_vert_list(%s):\n", str);
    for (int64_t i = 0; i < tbl->count; i++) {
        const struct vertexuse *vu = (const struct vertexuse *)tbl->buffer[i];
        // A null entry is reported as a bad one rather than read
        const uint32_t word = magic_at(vu);
        if (word != NMG_VERTEXUSE_MAGIC) {
            zu_log("\tWARNING: vertexuse #%zd has bad MAGIC (%u)\n", (ssize_t)i, word);
            continue;
        }
        NMG_CK_VERTEXUSE(vu);
        const struct vertex *v = vu->v_p;
        NMG_CK_VERTEX(v);
        NMG_CK_VERTEX_G(v->vg_p);
        const fastf_t *pt = v->vg_p->coord;
        zu_log("%zd\t%g, %g, %g\t", (ssize_t)i, pt[0], pt[1], pt[2]);
        switch (magic_at(vu->up.magic_p)) {
            case NMG_EDGEUSE_MAGIC:
                zu_log("EDGEUSE");
                break;
            case NMG_LOOPUSE_MAGIC: {
                zu_log("LOOPUSE");
                const struct loopuse *lu = vu->up.lu_p;
                if ((const struct vertexuse *)lu->down_hd.forw != vu) {
                    zu_log("ERROR vertexuse's parent disowns us!\n");
                    if (NMG_LU_CHILD_MAGIC(lu->lumate_p) == NMG_VERTEXUSE_MAGIC)
                        zu_bomb("lumate has vertexuse\n");
                    zu_bomb("lumate has garbage\n");
                }
                break;
            }
            default:
                zu_log("vu up UNKNOWN");
        }
        zu_log("\tv=%p, vu=%p, dist=%g\n", (const void *)v, (const void *)vu, mag[i]);
    }
}

void nmg_pr_fus_in_fg(const uint32_t *fg_magic) {
    NMG_CK_FACE_G_EITHER(fg_magic);
    zu_log("nmg_pr_fus_in_fg(%p):\n", (const void *)fg_magic);
    const struct zu_list *hd = (*fg_magic == NMG_FACE_G_PLANE_MAGIC)
                                   ? &((const struct face_g_plane *)fg_magic)->f_hd
                                   : &((const struct face_g_snurb *)fg_magic)->f_hd;
    const struct face *f;
    ZU_LIST_FOR(f, face, hd) {
        NMG_CK_FACE(f);
        NMG_CK_FACEUSE(f->fu_p);
        zu_log(" f=%p, fu=%p, fumate=%p\n", (const void *)f, (const void *)f->fu_p,
               (const void *)f->fu_p->fumate_p);
    }
}

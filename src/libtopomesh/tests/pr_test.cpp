// NMG printers: line formats, the shared three-blank indentation, brief and single-purpose forms.
#include <gtest/gtest.h>
#include <topomesh/nmg_pr.h>
#include <zu/ptbl.h>

#include "nmg_fixture.h"

using nmgtest::fmt;
using nmgtest::LogCapture;
using nmgtest::Model;

namespace {

// Number of leading blanks of a line.
size_t indent_of(const std::string &line) {
    // A line that is empty or all blanks gives npos, which indent_of_first has to skip before it
    // compares.
    return line.find_first_not_of(' ');
}

// The indentation of the first line that starts (after its blanks) with `word`.
size_t indent_of_first(const std::vector<std::string> &lines, const std::string &word) {
    for (const std::string &l : lines) {
        size_t at = indent_of(l);
        if (at != std::string::npos && l.compare(at, word.size(), word) == 0) return at;
    }
    return std::string::npos;
}

TEST(NmgPrint, OrientationNames) {
    // The short names are right-aligned to eight columns, as in the four blanks before SAME;
    // BOOLPLACE with its nine letters sticks out. Codes without an orientation, here 5, 7 and -1,
    // give the bogus texts instead of failing.
    struct Case {
        int code;
        const char *long_name;
        const char *line;
    } cases[] = {
        {OT_NONE, "OT_NONE", "    NONE orientation\n"},
        {OT_SAME, "OT_SAME", "    SAME orientation\n"},
        {OT_OPPOSITE, "OT_OPPOSITE", "OPPOSITE orientation\n"},
        {OT_UNSPEC, "OT_UNSPEC", "  UNSPEC orientation\n"},
        {OT_BOOLPLACE, "OT_BOOLPLACE", "BOOLPLACE orientation\n"},
        {5, "OT_IS_BOGUS!!", "BOGUS!!! orientation\n"},
        {7, "OT_IS_BOGUS!!", "BOGUS!!! orientation\n"},
        {-1, "OT_IS_BOGUS!!", "BOGUS!!! orientation\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.long_name);
        EXPECT_STREQ(nmg_orientation(c.code), c.long_name);
        LogCapture log;
        nmg_pr_orient(c.code, "> ");
        EXPECT_EQ(log.text(), std::string("> ") + c.line);
    }
}

TEST(NmgPrint, ShellWithATriangleIndentsEachLevelThreeBlanks) {
    Model t;
    struct faceuse *fu = t.face("abc");
    LogCapture log;
    nmg_pr_s(t.s, nullptr);
    std::vector<std::string> lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], fmt("SHELL %p", (void *)t.s));
    // The trailing blank in words such as "FACE " keeps them from matching FACEUSE. Children are
    // three blanks deeper than their parent: FACEUSE 3, LOOPUSE 6, EDGEUSE 9, VERTEXUSE 12, VERTEX
    // 15.
    struct Case {
        const char *word;
        size_t column;
    } cases[] = {
        {"SHELL", 0},   {"FACEUSE", 3}, {"FACE ", 6},      {"LOOPUSE", 6},  {"LOOP ", 9},
        {"EDGEUSE", 9}, {"EDGE ", 12},  {"VERTEXUSE", 12}, {"VERTEX ", 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(indent_of_first(lines, c.word), c.column);
    }
    // Every faceuse field line sits at the faceuse's column
    EXPECT_NE(log.text().find(fmt("\n   %p fumate_p\n", (void *)fu->fumate_p)), std::string::npos);
    // Seven blanks: three of indentation at the faceuse's level and four that pad SAME to eight
    // columns.
    EXPECT_NE(log.text().find("\n       SAME orientation\n"), std::string::npos);

    // The next top-level call starts at column 0 again
    log.clear();
    struct edge *e = ((struct edgeuse *)((struct loopuse *)fu->lu_hd.forw)->down_hd.forw)->e_p;
    // The indentation is shared between the printers, so this call checks that the nested ones
    // took it back to zero.
    nmg_pr_e(e, nullptr);
    EXPECT_EQ(log.text(), fmt("EDGE %p\n%p eu_p\n", (void *)e, (void *)e->eu_p));
}

TEST(NmgPrint, CallerPrefixIsKeptAndCutTo63Characters) {
    Model t;
    struct faceuse *fu = t.face("ab");
    const std::string long_prefix(70, '#');
    struct Case {
        const char *name;
        std::string given, used;
    } cases[] = {
        {"two characters", "ab", "ab"},
        {"seventy characters", long_prefix, long_prefix.substr(0, 63)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        nmg_pr_fu(fu, c.given.c_str());
        std::vector<std::string> lines = log.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.used + fmt("FACEUSE %p", (void *)fu));
        for (const std::string &l : lines) {
            ASSERT_EQ(l.compare(0, c.used.size(), c.used), 0) << l;
        }
        // The indentation goes between prefix and text, so the prefix stays at the left margin at
        // deeper levels, and a prefix that was cut does not change the three blanks.
        EXPECT_NE(log.text().find(c.used + fmt("   LOOPUSE %p", fu->lu_hd.forw)),
                  std::string::npos);
    }
}

TEST(NmgPrint, ModelPrintsRegionsAtColumnZeroAndShellsThreeIn) {
    Model t;
    // Puts a second region, with a shell and a vertex of its own, into the model ahead of t.r,
    // which is why the expected text lists r2 first. maxindex is read only after this, so it
    // counts the new structures.
    struct nmgregion *r2 = nmg_mrsv(t.m);
    LogCapture log;
    nmg_pr_m(t.m);
    std::string want = fmt("MODEL %p\n%ld maxindex\n", (void *)t.m, (long)t.m->maxindex);
    for (struct nmgregion *r : {r2, t.r}) {
        struct shell *s = (struct shell *)r->s_hd.forw;
        want += fmt("REGION %p\n%p m_p\n%p l.forw\n%p l.back\n%p ra_p\n", (void *)r, (void *)r->m_p,
                    (void *)r->l.forw, (void *)r->l.back, (void *)r->ra_p);
        want += fmt("   SHELL %p\n   %p r_p\n   %p l.forw\n   %p l.back\n   %p sa_p\n", (void *)s,
                    (void *)r, (void *)s->l.forw, (void *)s->l.back, (void *)nullptr);
        // A new shell holds nothing but a lone vertexuse whose parent is the shell, so the output
        // goes straight from shell to vertexuse to vertex, at 3, 6 and 9 blanks. The vu_hd address
        // is three deeper still.
        struct vertexuse *vu = s->vu_p;
        want += fmt(
            "      VERTEXUSE %p\n      %p up.s_p\n      %p l.forw\n      %p l.back\n      %p v_p\n",
            (void *)vu, (void *)s, (void *)vu->l.forw, (void *)vu->l.back, (void *)vu->v_p);
        struct vertex *v = vu->v_p;
        want +=
            fmt("         VERTEX %p\n            vu_hd %p\n         %p vu_hd.forw\n         %p "
                "vu_hd.back\n"
                "         %p vg_p\n",
                (void *)v, (void *)&v->vu_hd, (void *)v->vu_hd.forw, (void *)v->vu_hd.back,
                (void *)nullptr);
    }
    EXPECT_EQ(log.text(), want);
}

TEST(NmgPrint, BadRecordsReportedInsteadOfStopping) {
    // A record of another kind with a magic of its own, so the shell printers meet a readable but
    // wrong magic. They report it and return without printing further fields.
    struct face_g_plane not_a_shell {};
    not_a_shell.magic = NMG_FACE_G_PLANE_MAGIC;
    struct Case {
        const char *name;
        // The lambdas capture nothing and so convert to this plain function pointer; each casts
        // the record to the type its printer takes.
        void (*print)(const void *);
        const void *rec;
        std::string want;
    } cases[] = {
        {"null model", [](const void *p) { nmg_pr_m((const struct model *)p); }, nullptr,
         fmt("MODEL %p\nbad model magic\n", (void *)nullptr)},
        {"null region", [](const void *p) { nmg_pr_r((const struct nmgregion *)p, nullptr); },
         nullptr, fmt("REGION %p\nbad region magic\n", (void *)nullptr)},
        {"wrong shell", [](const void *p) { nmg_pr_s((const struct shell *)p, "x"); }, &not_a_shell,
         fmt("xSHELL %p\nbad shell magic\n", (const void *)&not_a_shell)},
        {"wrong shell briefly",
         [](const void *p) { nmg_pr_s_briefly((const struct shell *)p, nullptr); }, &not_a_shell,
         fmt("SHELL %p\nbad shell magic\n", (const void *)&not_a_shell)},
        {"null shell_a", [](const void *p) { nmg_pr_sa((const struct shell_a *)p, nullptr); },
         nullptr, fmt("SHELL_A %p\nbad shell_a magic\n", (void *)nullptr)},
        {"null attribute", [](const void *p) { nmg_pr_vua((const uint32_t *)p, "  "); }, nullptr,
         fmt("  VERTEXUSE_A %p\nbad vertexuse_a magic\n", (void *)nullptr)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        c.print(c.rec);
        // A failed check gives the header and one complaint. The caller's prefix is on the header
        // only, as in xSHELL followed by an unprefixed line.
        EXPECT_EQ(log.text(), c.want);
    }
}

TEST(NmgPrint, VertexuseWithPointAndAttribute) {
    Model t;
    struct vertexuse *vu = t.s->vu_p;
    // Registers the shell's lone vertex under 'a', so that place can give it a point by that key.
    t.v['a'] = vu->v_p;
    t.place('a', 1, 2, 3);
    struct vertexuse_a_plane a {};
    a.magic = NMG_VERTEXUSE_A_PLANE_MAGIC;
    a.N[2] = 1;
    vu->a.plane_p = &a;
    LogCapture log;
    nmg_pr_vu(vu, ">");
    // The attribute lives on the stack and is destroyed before t, so the pointer is cleared before
    // the model is torn down. The expected text uses &a and does not need the field.
    vu->a.plane_p = nullptr;
    struct vertex *v = vu->v_p;
    // The attribute shows up twice: its address and normal among the vertexuse's fields, and as a
    // VERTEXUSE_A child after the vertex. The point is one level deeper than the vertex, six
    // blanks after the prefix.
    EXPECT_EQ(
        log.text(),
        fmt(">VERTEXUSE %p\n>%p up.s_p\n>%p l.forw\n>%p l.back\n>%p a.plane_p\n"
            "> normal: 0.000000 0.000000 1.000000\n>%p v_p\n"
            ">   VERTEX %p\n>      vu_hd %p\n>   %p vu_hd.forw\n>   %p vu_hd.back\n>   %p vg_p\n"
            ">      VERTEX_G %p 1.000000 2.000000 3.000000 = XYZ coord\n"
            ">   VERTEXUSE_A %p\n>    N=(0, 0, 1)\n",
            (void *)vu, (void *)t.s, (void *)vu->l.forw, (void *)vu->l.back, (void *)&a, (void *)v,
            (void *)v, (void *)&v->vu_hd, (void *)v->vu_hd.forw, (void *)v->vu_hd.back,
            (void *)v->vg_p, (void *)v->vg_p, (void *)&a));
}

TEST(NmgPrint, LineGeometryCountsItsUses) {
    Model t;
    struct edgeuse *eu = nmg_me(nullptr, nullptr, t.s);
    struct edge_g_lseg lseg {};
    lseg.l.magic = NMG_EDGE_G_LSEG_MAGIC;
    ZU_LIST_INIT(&lseg.eu_hd2);
    lseg.e_pt[0] = 1;
    lseg.e_dir[1] = 2;
    // A link can be on one list only, so the two l2 links leave their present ones before they
    // join eu_hd2. The printed count of uses then comes out as 2.
    zu_list_dequeue(&eu->l2);
    zu_list_dequeue(&eu->eumate_p->l2);
    zu_list_insert(&lseg.eu_hd2, &eu->l2);
    zu_list_insert(&lseg.eu_hd2, &eu->eumate_p->l2);
    LogCapture log;
    nmg_pr_eg(&lseg.l.magic, nullptr);
    // The links must leave the head on the stack before lseg goes away, or the model's teardown
    // could follow pointers into it. Each becomes an empty list of its own again, with its magic
    // set.
    for (struct edgeuse *u : {eu, eu->eumate_p}) {
        zu_list_dequeue(&u->l2);
        zu_list_init_magic(&u->l2, NMG_EDGEUSE2_MAGIC);
    }
    EXPECT_EQ(log.text(), fmt("EDGE_G_LSEG %p pt:(1.000000 0.000000 0.000000)\n"
                              "       eu uses=2  dir:(0.000000 2.000000 0.000000)\n",
                              (void *)&lseg));
}

TEST(NmgPrint, NurbsSurfaceRowsCarryThePrefix) {
    fastf_t uk[] = {0, 0, 1, 1}, vk[] = {0, 0, 1, 1};
    fastf_t pts[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 2};
    struct face_g_snurb sn {};
    sn.l.magic = NMG_FACE_G_SNURB_MAGIC;
    // Order 2 with two control points in a direction takes 2 + 2 = 4 knots. The 2 x 2 mesh with
    // three numbers to a point uses the 12 values of pts, and 3 << 5 prints as 96.
    sn.order[0] = sn.order[1] = 2;
    sn.u = {NMG_KNOT_VECTOR_MAGIC, 4, uk};
    sn.v = {NMG_KNOT_VECTOR_MAGIC, 4, vk};
    sn.s_size[0] = sn.s_size[1] = 2;
    sn.pt_type = 3 << 5;
    sn.ctl_points = pts;
    LogCapture log;
    nmg_pr_fg(&sn.l.magic, "P");
    // Control points are printed one mesh row to a line, so pts 0 to 5 are on the first line and 6
    // to 11 on the second.
    EXPECT_EQ(log.text(),
              fmt("PFACE_G_SNURB %p\n", (void *)&sn) +
                  "P  order (2, 2)\n"
                  "P  U knots: size=4 0.000000 0.000000 1.000000 1.000000\n"
                  "P  V knots: size=4 0.000000 0.000000 1.000000 1.000000\n"
                  "P  Mesh size = (2 X 2), pt_type = 96\n"
                  "P   (P 0.000000 0.000000 0.000000 ) (P 1.000000 0.000000 0.000000 )\n"
                  "P   (P 0.000000 1.000000 0.000000 ) (P 1.000000 1.000000 2.000000 )\n");
}

TEST(NmgPrintDeath, UnknownGeometryIsFatal) {
    Model t;
    // Unlike the model, region and shell printers, these end the process with status 12 on a wrong
    // record. EXPECT_EXIT runs the call in a child process, so t stays usable for the next one.
    EXPECT_EXIT(nmg_pr_fg(&t.m->magic, nullptr), testing::ExitedWithCode(12),
                "nmg_pr_fg\\(\\) bad magic\n");
    EXPECT_EXIT(nmg_pr_eg(&t.m->magic, nullptr), testing::ExitedWithCode(12),
                "s/b edge_g_lseg\\|edge_g_cnurb");
    EXPECT_EXIT(nmg_pr_fus_in_fg(&t.m->magic), testing::ExitedWithCode(12),
                "s/b face_g_plane\\|face_g_snurb");
    EXPECT_EXIT(nmg_pr_fu((const struct faceuse *)t.s, nullptr), testing::ExitedWithCode(12),
                "s/b faceuse\\(x56565656\\), was shell");
}

TEST(NmgPrint, BriefShellOfATriangle) {
    Model t;
    // A loop over two vertices gives two edgeuses in each use of the face. The brief form has one
    // line per use and leaves out the FACE, LOOP, EDGE and VERTEX records.
    struct faceuse *fu = t.face("ab");
    t.place('a', 0, 0, 0);
    t.place('b', 1, 0, 0);
    LogCapture log;
    nmg_pr_s_briefly(t.s, nullptr);
    std::string want = fmt("SHELL %p\n", (void *)t.s);
    for (struct faceuse *u : {fu, fu->fumate_p}) {
        want += fmt("   FACEUSE %p (%s) f_p=%p\n", (void *)u, nmg_orientation(u->orientation),
                    (void *)u->f_p);
        struct loopuse *lu = (struct loopuse *)u->lu_hd.forw;
        // The loopuses are OT_SAME in both faceuses, so that text is fixed here; only the
        // orientation of the faceuse is looked up.
        want += fmt("      LOOPUSE %p, lumate_p=%p (OT_SAME) \n", (void *)lu, (void *)lu->lumate_p);
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            want += fmt("         EDGEUSE %p, g=%p, e_p=%p\n", (void *)eu, (void *)nullptr,
                        (void *)eu->e_p);
            const fastf_t *p = eu->vu_p->v_p->vg_p->coord;
            want += fmt("            VERTEXUSE %p, v=%p, %f %f %f\n", (void *)eu->vu_p,
                        (void *)eu->vu_p->v_p, p[0], p[1], p[2]);
        }
    }
    EXPECT_EQ(log.text(), want);

    // With plane geometry the faceuse line carries the plane
    nmgtest::SharedPlane pl({fu->f_p}, 0, 0, 1, 2);
    log.clear();
    nmg_pr_fu_briefly(fu, nullptr);
    EXPECT_EQ(
        log.lines()[0],
        fmt("FACEUSE %p (OT_SAME) f_p=%p fg=%p flip=0 pl= 0.000000 0.000000 1.000000 2.000000",
            (void *)fu, (void *)fu->f_p, (void *)&pl.fg));
    log.clear();
    // Goes the other way, from the plane to its faces: pl is attached to a single face, so there
    // is one entry, with that face's two uses.
    nmg_pr_fus_in_fg(&pl.fg.magic);
    EXPECT_EQ(log.text(), fmt("nmg_pr_fus_in_fg(%p):\n f=%p, fu=%p, fumate=%p\n", (void *)&pl.fg,
                              (void *)fu->f_p, (void *)fu, (void *)fu->fumate_p));
}

TEST(NmgPrint, EdgeuseEndpoints) {
    Model t;
    struct edgeuse *eu = nmg_me(nullptr, nullptr, t.s);
    t.v['a'] = eu->vu_p->v_p;
    t.v['b'] = eu->eumate_p->vu_p->v_p;
    t.place('a', 1, 2, 3);
    t.place('b', 4, 5, 6.5);
    LogCapture log;
    // The far end is the vertex of the mate. This form prefixes two lines and sets the second two
    // blanks further in, while nmg_euprint puts its label and both points on one line. Numbers are
    // in short form, 6.5 and not 6.500000.
    nmg_pr_eu_endpoints(eu, "  ");
    nmg_euprint("edge", eu);
    EXPECT_EQ(log.text(),
              fmt("  EDGEUSE %p\n    (1, 2, 3) -- (4, 5, 6.5)\nedge (1, 2, 3 -> 4, 5, 6.5)\n",
                  (void *)eu));
}

TEST(NmgPrint, PointerTables) {
    Model t;
    struct edgeuse *eu = nmg_me(nullptr, nullptr, t.s);
    t.v['a'] = eu->vu_p->v_p;
    t.place('a', 1, 0, 0);
    struct zu_ptbl tbl;
    zu_ptbl_init(&tbl, 4, "test tbl");
    zu_ptbl_ins(&tbl, eu->vu_p);
    // A null entry is accepted: it counts toward the 4 in the header and gets a line of its own
    // when the entries are listed.
    zu_ptbl_ins(&tbl, nullptr);
    zu_ptbl_ins(&tbl, eu);
    zu_ptbl_ins(&tbl, eu->e_p);
    LogCapture log;
    nmg_pr_ptbl("quiet", &tbl, 0);
    EXPECT_EQ(log.text(), "quiet: zu_ptbl array with 4 entries\n");
    log.clear();
    nmg_pr_ptbl("loud", &tbl, 1);
    // The edgeuse's forward link is its mate, whose vertexuse is the far one
    EXPECT_EQ(log.text(),
              fmt("loud: zu_ptbl array with 4 entries\n  %p vertexuse v=%p\n  %p NULL entry\n"
                  "  %p edgeuse vu=%p, far vu=%p\n  %p edge\n",
                  (void *)eu->vu_p, (void *)t.v['a'], (void *)nullptr, (void *)eu, (void *)eu->vu_p,
                  (void *)eu->eumate_p->vu_p, (void *)eu->e_p));

    log.clear();
    zu_ptbl_reset(&tbl);
    zu_ptbl_ins(&tbl, eu->vu_p);
    // An edge where a vertexuse is expected gives a warning with its magic, and the process goes
    // on. Its line carries no distance, though dist has a value for that position.
    zu_ptbl_ins(&tbl, eu->e_p);
    const fastf_t dist[] = {0.5, 2};
    nmg_pr_ptbl_vert_list("vl", &tbl, dist);
    EXPECT_EQ(log.text(),
              fmt("nmg_pr_ptbl_vert_list(vl):\n0\t1, 0, 0\tEDGEUSE\tv=%p, vu=%p, dist=0.5\n"
                  "\tWARNING: vertexuse #1 has bad MAGIC (%u)\n",
                  (void *)t.v['a'], (void *)eu->vu_p, NMG_EDGE_MAGIC));
    zu_ptbl_free(&tbl);
}

TEST(NmgPrint, VertexLoopShowsItsSingleVertexuse) {
    Model t;
    struct loopuse *lu = nmg_mlv(&t.s->l.magic, nullptr, OT_UNSPEC);
    struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
    LogCapture log;
    nmg_pr_lu(lu, nullptr);
    const std::string text = log.text();
    EXPECT_EQ(text.rfind(fmt("LOOPUSE %p\n%p up.s_p\n", (void *)lu, (void *)t.s), 0), 0u);
    EXPECT_NE(text.find("\n  UNSPEC orientation\n"), std::string::npos);
    // A vertex loop keeps its vertexuse directly in down_hd.forw and has a null down_hd.back, so
    // the list cannot be walked as a ring; the printer takes the one child from forw.
    EXPECT_NE(
        text.find(fmt(
            "\n 1016580 down_hd.magic\n%p down_hd.forw\n%p down_hd.back\n%p down_hd->forw (vu)\n"
            "   VERTEXUSE %p\n   %p up.lu_p\n",
            (void *)vu, (void *)nullptr, (void *)vu, (void *)vu, (void *)lu)),
        std::string::npos);
    // The loop is printed three blanks in, before the children
    EXPECT_LT(text.find(fmt("   LOOP %p\n", (void *)lu->l_p)), text.find("down_hd.magic"));
}

TEST(NmgPrint, NurbsCurveGeometry) {
    fastf_t knots[] = {0, 0, 1, 1};
    fastf_t pts[] = {0, 0, 1, 2};
    struct edge_g_cnurb cn {};
    cn.l.magic = NMG_EDGE_G_CNURB_MAGIC;
    ZU_LIST_INIT(&cn.eu_hd2);
    // The knot count is again order plus control points, 2 + 2 = 4. A point has two numbers here,
    // so pts holds two points, and 2 << 5 prints as 64. Unlike the surface mesh, the points stay
    // on a single line.
    cn.order = 2;
    cn.k = {NMG_KNOT_VECTOR_MAGIC, 4, knots};
    cn.c_size = 2;
    cn.pt_type = 2 << 5;
    cn.ctl_points = pts;
    LogCapture log;
    nmg_pr_eg(&cn.l.magic, "-");
    EXPECT_EQ(log.text(), fmt("-EDGE_G_CNURB %p\n", (void *)&cn) +
                              "-  order=2, 2 ctl pts, pt_type=64\n"
                              "-  knot vector (len=4): 0.000000 0.000000 1.000000 1.000000\n"
                              "-  control points: (0.000000 0.000000 )(1.000000 2.000000 )\n");
}

TEST(NmgPrintDeath, VertexuseDisownedByItsLoopuse) {
    Model t;
    struct loopuse *edge_loop = t.wire("ab");
    t.v['a'] = ((struct edgeuse *)edge_loop->down_hd.forw)->vu_p->v_p;
    t.place('a', 0, 0, 0);
    struct vertexuse *vu = ((struct edgeuse *)edge_loop->down_hd.forw)->vu_p;
    struct zu_ptbl tbl;
    zu_ptbl_init(&tbl, 1, "test tbl");
    zu_ptbl_ins(&tbl, vu);
    const fastf_t dist[] = {1};
    // Claim the edge loop as the parent: it does not name the vertexuse, and its mate holds
    // edgeuses
    vu->up.lu_p = edge_loop;
    // The exit happens in a child process, so this one goes on to the repair below. The (.|\n)* in
    // the pattern spans whatever is printed between the two messages.
    EXPECT_EXIT(nmg_pr_ptbl_vert_list("x", &tbl, dist), testing::ExitedWithCode(12),
                "ERROR vertexuse's parent disowns us!\n(.|\n)*lumate has garbage\n");
    // The vertexuse belongs to the loop's first edgeuse, and that parent must be put back before t
    // takes the model apart.
    vu->up.eu_p = (struct edgeuse *)edge_loop->down_hd.forw;
    zu_ptbl_free(&tbl);
}

}  // namespace

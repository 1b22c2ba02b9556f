// The ray-trace object: a Tcl command bound to one prepared ray query (an application and its
// ray-tracing instance). Scripts shoot single rays and read the partitions as text, switch the
// one-hit and no-booleans settings, check and prepare the instance and describe the cell a ray
// passes through. Also the package "Rt" and the reading of an object named by a path.

#include <tcl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tclbind_private.h"
#include <topomesh/curvature.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/overlap.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <zn/encdec.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/vls.h>

namespace {

// Checks the application first and then its instance, because the second check reads a_rt_i
// through the first pointer. ZU_CK_MAGIC compares a structure's leading magic number with the
// expected one.
void ck_ap(const application *ap) {
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    ZU_CK_MAGIC(ap->a_rt_i, RTI_MAGIC, "struct rt_i");
}

// Tcl_AppendResult takes a variable number of strings and stops at a null pointer. The cast gives
// that terminator pointer width, which a bare 0 or NULL need not have in a variable argument list.
void append(Tcl_Interp *interp, const std::string &s) {
    Tcl_AppendResult(interp, s.c_str(), static_cast<char *>(nullptr));
}

// Needs at least two words in argv, since it names both the object and its subcommand. The form
// starts with its own space, or is empty for a subcommand without arguments.
int wrong_args(Tcl_Interp *interp, const char **argv, const char *form) {
    append(interp, std::string("wrong # args: should be \"") + argv[0] + " " + argv[1] + form + "\"");
    return TCL_ERROR;
}

// The text is copied into a std::string before the zu_vls is freed, because zu_vls_addr points
// into the buffer that the free releases.
std::string vect_text(const vect_t v) {
    zu_vls s = ZU_VLS_EMPTY;
    zn_encode_vect(&s, v, 1);
    std::string out = zu_vls_addr(&s);
    zu_vls_free(&s);
    return out;
}

// The format must take exactly one double. Output longer than 63 characters is cut by snprintf;
// the "%g" used here stays far below that.
std::string fmt(const char *f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// Reads P, the keyword and V into the application's ray.
int parse_ray(Tcl_Interp *interp, application *ap, const char **words) {
    vect_t p, v;
    if (zn_decode_vect(p, words[0]) < 3) {
        append(interp, std::string("badly formatted point: ") + words[0]);
        return TCL_ERROR;
    }
    if (zn_decode_vect(v, words[2]) < 3) {
        append(interp, std::string("badly formatted vector: ") + words[2]);
        return TCL_ERROR;
    }
    vect_t dir;
    // Only the first letter of the keyword decides, so "d" works like "dir" and "a" like "at". An
    // empty keyword gives the terminating zero character and lands in the default case.
    switch (words[1][0]) {
        case 'a':
            // With "at" the second triple is a target point, so the direction is target minus
            // start. For P {0 0 10} at {0 0 0} this is (0, 0, -10), whose squared length 100 leads
            // to scaling by 1/10 and a final direction of (0, 0, -1).
            VSUB2(dir, v, p);
            break;
        case 'd':
            VMOVE(dir, v);
            break;
        default:
            append(interp, std::string("wrong ray keyword: '") + words[1] +
                               "', should be one of 'dir' or 'at'");
            return TCL_ERROR;
    }
    const double len2 = MAGSQ(dir);
    // A direction whose squared length is already within about 1.2e-7 of 1 is kept exactly as
    // given, which avoids a square root and a further rounding of the caller's numbers.
    if (std::fabs(len2 - 1.0) >= 1.1920928955078125e-7) {
        const double len = std::sqrt(len2);
        // Guards the division below: a length under about 2.2e-16, as when "at" names the start
        // point itself, gives the zero vector instead of huge or infinite components.
        if (len < 2.220446049250313e-16) {
            VSETALL(dir, 0.0);
        } else {
            VSCALE(dir, dir, 1.0 / len);
        }
    }
    VMOVE(ap->a_ray.r_dir, dir);
    VMOVE(ap->a_ray.r_pt, p);
    return TCL_OK;
}

// Writes one hit as a braced list of name and value pairs, with a leading space so that it can
// follow "in" or "out" directly. The normal is computed into the hit itself, so h is changed by
// printing it.
void pr_hit(Tcl_Interp *interp, hit *h, const seg *sp, int flip) {
    ZU_CK_MAGIC(h, RT_HIT_MAGIC, "struct hit");
    soltab *stp = sp->seg_stp;
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    RT_CK_FUNCTAB(stp->st_meth);
    RT_CK_DIR(stp->st_dp);
    // The normal is computed before the curvature, because ft_curve is handed the same hit and may
    // read the normal from it. Either slot of the solid's function table may be null, in which
    // case that step is skipped.
    if (stp->st_meth->ft_norm) stp->st_meth->ft_norm(h, stp, h->hit_rayp);
    if (flip) VREVERSE(h->hit_normal, h->hit_normal);
    // Zero-initialised, so a solid type without a curvature function prints c1 0, c2 0 and a zero
    // pdir rather than leftover stack values.
    curvature crv{};
    if (stp->st_meth->ft_curve) stp->st_meth->ft_curve(&crv, h, stp);
    // The curvatures are signed relative to the normal, so reversing the normal means negating
    // both. The principal direction pdir is a line in the surface and stays as it is.
    if (flip) {
        crv.c1 = -crv.c1;
        crv.c2 = -crv.c2;
    }
    std::string s = " {dist " + fmt("%g", h->hit_dist) + " point {" + vect_text(h->hit_point) +
                    "} normal {" + vect_text(h->hit_normal) + "} c1 " + fmt("%g", crv.c1) +
                    " c2 " + fmt("%g", crv.c2) + " pdir {" + vect_text(crv.pdir) + "} surfno " +
                    std::to_string(h->hit_surfno);
    // A zero magic means that no path was stored with this solid, and then the "path" pair is left
    // out. Scripts should therefore look values up by name and not by position.
    if (stp->st_path.magic != 0 && stp->st_path.fp_len > 0) {
        // db_path_to_string hands over an allocated string, which is released here once it has
        // been copied into s.
        char *p = db_path_to_string(&stp->st_path);
        s += std::string(" path ") + p;
        zu_free(p, "path string");
    }
    s += std::string(" solid ") + stp->st_dp->d_namep + "}";
    append(interp, s);
}

// The hit callback for rt_shootray. It finds the interpreter in a_uptr, which the shooting command
// must set beforehand, and appends one element per partition of the form "{in {...}", "out {...}",
// "region name}" on three lines. A partition without a named region gets an empty name.
int pr_partitions(application *ap, partition *head, seg *) {
    auto *interp = static_cast<Tcl_Interp *>(ap->a_uptr);
    ZU_CK_MAGIC(head, PT_HD_MAGIC, "struct partition head");
    // The partitions form a circular list whose head is a bare marker with its own magic number,
    // so the walk starts after the head and ends on meeting it again. An empty list prints
    // nothing.
    for (partition *pp = head->pt_forw; pp != head; pp = pp->pt_forw) {
        ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
        ZU_CK_MAGIC(pp->pt_inseg, RT_SEG_MAGIC, "struct seg");
        ZU_CK_MAGIC(pp->pt_outseg, RT_SEG_MAGIC, "struct seg");
        append(interp, "{in");
        pr_hit(interp, pp->pt_inhit, pp->pt_inseg, pp->pt_inflip);
        append(interp, "\nout");
        pr_hit(interp, pp->pt_outhit, pp->pt_outseg, pp->pt_outflip);
        append(interp, std::string("\nregion ") +
                           (pp->pt_regionp && pp->pt_regionp->reg_name ? pp->pt_regionp->reg_name : "") +
                           "}\n");
    }
    return 1;
}

// A miss adds nothing to the result, so a script sees an empty string and TCL_OK.
int rt_miss(application *) { return 0; }

// Accepts five words, or six when the third is "-R", which replaces the overlap logger with a
// silent one. The text of the answer is produced by pr_partitions during the shot, not here.
int rt_shootray_cmd(application *ap, Tcl_Interp *interp, int argc, const char **argv) {
    if ((argc != 5 && argc != 6) || (argc == 6 && std::strcmp(argv[2], "-R") != 0))
        return wrong_args(interp, argv, " [-R] {P} dir|at {V}");
    if (argc == 6) {
        ap->a_logoverlap = rt_silent_logoverlap;
        // Stepping argv past "-R" puts the point at argv[2] in both forms, so one call below
        // serves both. The usage message above has to come first, as it needs the original
        // argv[0].
        ++argv;
    }
    if (parse_ray(interp, ap, argv + 2) != TCL_OK) return TCL_ERROR;
    // The callbacks and the interpreter are set before the shot because rt_shootray calls them
    // while it runs; pr_partitions would otherwise find no interpreter in a_uptr.
    ap->a_hit = pr_partitions;
    ap->a_miss = rt_miss;
    ap->a_uptr = interp;
    (void)rt_shootray(ap);
    return TCL_OK;
}

// Shared by the one-hit and no-booleans commands. Two words only read the setting, three words
// store a new value first, and both forms answer with the value now in force. atoi reads a word
// that does not start with a number as 0.
int setting_cmd(int *setting, Tcl_Interp *interp, int argc, const char **argv) {
    if (argc < 2 || argc > 3) return wrong_args(interp, argv, " [#]");
    if (argc == 3) *setting = std::atoi(argv[2]);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d", *setting);
    append(interp, buf);
    return TCL_OK;
}

int rt_onehit_cmd(application *ap, Tcl_Interp *interp, int argc, const char **argv) {
    return setting_cmd(&ap->a_onehit, interp, argc, argv);
}
int rt_no_bool_cmd(application *ap, Tcl_Interp *interp, int argc, const char **argv) {
    return setting_cmd(&ap->a_no_booleans, interp, argc, argv);
}

int rt_check_cmd(application *ap, Tcl_Interp *interp, int argc, const char **argv) {
    if (argc != 2) return wrong_args(interp, argv, "");
    rt_ck(ap->a_rt_i);
    return TCL_OK;
}

// With two words this only reports on the instance. With more it prepares the instance first and
// then gives the same report, so the figures describe the state after preparation.
int rt_prep_cmd(application *ap, Tcl_Interp *interp, int argc, const char **argv) {
    if (argc < 2 || argc > 4) return wrong_args(interp, argv, " [hasty_prep]");
    rt_i *rtip = ap->a_rt_i;
    if (argc >= 3) {
        // Preparation is done once per instance, so a request made when none is pending is refused
        // before anything is changed.
        if (!rtip->rti_needprep) {
            append(interp, std::string(argv[0]) + " " + argv[1] +
                               " invoked when model has already been prepped.\n");
            return TCL_ERROR;
        }
        if (argc == 4) rtip->rti_quick_prep = std::atoi(argv[3]);
        // The 1 asks for a single processor.
        rt_prep_parallel(rtip, 1);
    }
    const rt_i_stats &st = rtip->stats;
    char buf[512];
    std::snprintf(buf, sizeof buf, "hasty_prep %d dont_instance %d useair %d needprep %d",
                  rtip->rti_quick_prep, rtip->rti_no_instancing, rtip->rti_use_air,
                  rtip->rti_needprep);
    std::string s = buf;
    const char *type = rtip->rti_space_partition == RT_PART_NUBSPT   ? "NUBSP"
                       : rtip->rti_space_partition == RT_PART_NUGRID ? "NULL"
                                                                     : "unknown";
    // The casts make the counters match "%zu" whatever integer type the structure uses; a mismatch
    // in a variable argument list would be undefined behaviour.
    std::snprintf(buf, sizeof buf, " space_partition_type %s n_cutnode %zu n_boxnode %zu n_empty %zu",
                  type, static_cast<size_t>(st.rti_node_counts[CUT_CUTNODE]),
                  static_cast<size_t>(st.rti_node_counts[CUT_BOXNODE]),
                  static_cast<size_t>(st.nempty_cells));
    s += buf;
    std::snprintf(buf, sizeof buf, " maxdepth %zu maxlen %zu",
                  static_cast<size_t>(st.rti_cell_maxdepth), static_cast<size_t>(st.rti_cell_maxcount));
    s += buf;
    // The average is list entries per box node, for example 12 entries in 4 nodes give "avglen 3".
    // Without box nodes the pair is left out, which avoids a division by zero.
    if (st.rti_node_counts[CUT_BOXNODE] != 0) {
        std::snprintf(buf, sizeof buf, " avglen %g",
                      static_cast<double>(st.rti_cell_totcount) /
                          static_cast<double>(st.rti_node_counts[CUT_BOXNODE]));
        s += buf;
    }
    append(interp, s);
    return TCL_OK;
}

// Describes one node of the space partitioning tree. The type field tells which member of the
// union is valid, so it is looked at before cn or bn is touched.
void pr_cutter(Tcl_Interp *interp, const union cutter *cutp) {
    char buf[256];
    std::string s;
    switch (cutp->cut_type) {
        case CUT_CUTNODE:
            // The remainder keeps the index within the three letters: axis 0, 1 and 2 give X, Y
            // and Z.
            std::snprintf(buf, sizeof buf, "type cutnode axis %c point %.25G", "XYZ"[cutp->cn.cn_axis % 3],
                          cutp->cn.cn_split);
            s = buf;
            break;
        case CUT_BOXNODE: {
            const boxnode &bn = cutp->bn;
            std::snprintf(buf, sizeof buf, "type boxnode min {%.25G %.25G %.25G}", bn.box_lo[0],
                          bn.box_lo[1], bn.box_lo[2]);
            s = buf;
            std::snprintf(buf, sizeof buf, " max {%.25G %.25G %.25G}", bn.box_hi[0], bn.box_hi[1],
                          bn.box_hi[2]);
            s += buf;
            s += " solids {";
            for (size_t i = 0; i < bn.box_count; i++) s += std::string(bn.bn_list[i]->st_dp->d_namep) + " ";
            s += "} pieces {";
            // Solids that are split into pieces are listed with the piece numbers that fall in
            // this cell, such as "{name {0 3 } } ". The trailing spaces are harmless to Tcl's list
            // parser.
            for (size_t i = 0; i < bn.box_piececount; i++) {
                const rt_piecelist *pl = &bn.bn_piecelist[i];
                ZU_CK_MAGIC(pl, RT_PIECELIST_MAGIC, "struct rt_piecelist");
                s += std::string("{") + pl->stp->st_dp->d_namep + " {";
                for (size_t j = 0; j < pl->npieces; j++) s += std::to_string(pl->pieces[j]) + " ";
                s += "} } ";
            }
            s += "}";
            break;
        }
        default:
            std::snprintf(buf, sizeof buf, "riravu_rt_pr_cutter() bad pointer cutp=%p",
                          static_cast<const void *>(cutp));
            s = buf;
    }
    append(interp, s);
}

int rt_cutter_cmd(application *ap, Tcl_Interp *interp, int argc, const char **argv);

// Two words list the three settings, three words read one, four words store and then read it back.
// Both the value and the name are checked before the store, so a refused command changes nothing.
int rt_set_cmd(application *ap, Tcl_Interp *interp, int argc, const char **argv) {
    if (argc < 2 || argc > 4) {
        append(interp, std::string(argv[0]) + " " + argv[1] + ": [vname [val]]");
        return TCL_ERROR;
    }
    if (argc == 2) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "{onehit %d} {no_bool %d} {bot_reverse_normal_disabled %d}",
                      ap->a_onehit, ap->a_no_booleans, ap->a_bot_reverse_normal_disabled);
        append(interp, buf);
        return TCL_OK;
    }
    int value = 0;
    // Unlike atoi, sscanf tells a missing number apart from 0, so "abc" is refused here. Digits
    // followed by other text still read as the number, "12x" as 12.
    if (argc == 4 && std::sscanf(argv[3], "%d", &value) != 1) {
        append(interp, std::string(argv[0]) + " " + argv[1] + ": bad val - " + argv[3] +
                           ", must be an integer");
        return TCL_ERROR;
    }
    int *setting = nullptr;
    // Compares just the length of the known name: a longer word that begins with "onehit" matches,
    // while the shorter "one" does not.
    if (std::strncmp(argv[2], "onehit", 6) == 0)
        setting = &ap->a_onehit;
    else if (std::strncmp(argv[2], "no_bool", 7) == 0)
        setting = &ap->a_no_booleans;
    else if (std::strncmp(argv[2], "bot_reverse_normal_disabled", 27) == 0)
        setting = &ap->a_bot_reverse_normal_disabled;
    if (!setting) {
        append(interp, std::string(argv[0]) + " " + argv[1] + ": bad val - " + argv[2] +
                           ", must be one of the following: onehit, no_bool, or "
                           "bot_reverse_normal_disabled");
        return TCL_ERROR;
    }
    if (argc == 4) *setting = value;
    append(interp, std::to_string(*setting));
    return TCL_OK;
}

int rt_cutter_cmd(application *ap, Tcl_Interp *interp, int argc, const char **argv) {
    return riravu_rt_cutter(ap, interp, argc, argv);
}

}  // namespace

extern "C" {

// The dispatch table of riravu_rt, ended by a null name on which both of its loops rely. A new row
// is enough to make a subcommand callable and to have it listed in the unknown-command message.
struct riravu_rt_cmdtab riravu_rt_cmds[] = {
    {"shootray", rt_shootray_cmd},
    {"onehit", rt_onehit_cmd},
    {"no_bool", rt_no_bool_cmd},
    {"check", rt_check_cmd},
    {"prep", rt_prep_cmd},
    {"cutter", rt_cutter_cmd},
    {"set", rt_set_cmd},
    {nullptr, nullptr},
};

// Checks the application itself because it has external linkage and can be called without going
// through riravu_rt. A successful read replaces the application's ray, which rt_cell_n_on_ray then
// follows.
int riravu_rt_cutter(struct application *ap, Tcl_Interp *interp, int argc, const char **argv) {
    ck_ap(ap);
    if (argc != 6) return wrong_args(interp, argv, " cutnum {P} dir|at {V}");
    const int n = std::atoi(argv[2]);
    // The cell number sits at argv[2], so the three ray words start one place later than in
    // shootray without "-R".
    if (parse_ray(interp, ap, argv + 3) != TCL_OK) return TCL_ERROR;
    const union cutter *cutp = rt_cell_n_on_ray(ap, n);
    if (!cutp) {
        append(interp, std::string("rt_cell_n_on_ray() failed to find cell ") + argv[2]);
        return TCL_ERROR;
    }
    pr_cutter(interp, cutp);
    return TCL_OK;
}

// The Tcl command procedure; clientData is the application. It guarantees at least two words to
// the table's functions, which read argv[1] without a check of their own.
int riravu_rt(void *clientData, Tcl_Interp *interp, int argc, const char **argv) {
    auto *ap = static_cast<application *>(clientData);
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    if (argc < 2) {
        append(interp, std::string("wrong # args: should be \"") + argv[0] + " command [args...]\"");
        return TCL_ERROR;
    }
    for (const riravu_rt_cmdtab *t = riravu_rt_cmds; t->name; t++) {
        if (std::strcmp(t->name, argv[1]) != 0) continue;
        // The instance is checked only once a subcommand has matched, so usage and unknown-command
        // errors need just a valid application.
        ck_ap(ap);
        return t->func(ap, interp, argc, argv);
    }
    std::string s = std::string("unknown LIBTRACER command '") + argv[1] + "'; must be one of:";
    for (const riravu_rt_cmdtab *t = riravu_rt_cmds; t->name; t++) s += std::string(" ") + t->name;
    append(interp, s);
    return TCL_ERROR;
}

// Reads a database object into ip. A plain name is imported without a matrix; a path such as
// "a/b/c" yields the object c, placed by the matrices gathered along the way from a to c.
int riravu_rt_import_from_path(Tcl_Interp *interp, struct rt_db_internal *ip, const char *path,
                               struct rt_wdb *wdb) {
    RT_CK_WDB(wdb);
    RT_CK_DBI(wdb->wdb_dbip);
    if (!std::strchr(path, '/')) {
        const int rc = wdb_import(wdb, ip, path, nullptr);
        if (rc == -4) {
            append(interp, std::string(path) + ": not found\n");
            return TCL_ERROR;
        }
        if (rc < 0) {
            append(interp, std::string("wdb_import failure: ") + path);
            return TCL_ERROR;
        }
        return TCL_OK;
    }
    db_tree_state ts;
    db_init_db_tree_state(&ts, wdb->wdb_dbip);
    db_full_path old_path, new_path;
    db_full_path_init(&old_path);
    db_full_path_init(&new_path);
    // Every return below goes through this, so the two paths and the tree state are freed on
    // success and failure alike. It is defined after all three have been initialised, since
    // freeing needs valid structures.
    auto done = [&](int rc) {
        db_free_full_path(&old_path);
        db_free_full_path(&new_path);
        db_free_db_tree_state(&ts);
        return rc;
    };
    if (db_string_to_path(&new_path, wdb->wdb_dbip, path) < 0) {
        append(interp, std::string("riravu_rt_import_from_path: '") + path +
                           "' contains unknown object names\n");
        return done(TCL_ERROR);
    }
    directory *dp = DB_FULL_PATH_CUR_DIR(&new_path);
    if (!dp) return done(TCL_ERROR);
    // Walking the path accumulates the matrices in ts.ts_mat, so this must succeed before the
    // import that uses it.
    if (db_follow_path(&ts, &old_path, &new_path, 1, 0) < 0) {
        append(interp, std::string("riravu_rt_import_from_path: '") + path + "' is a bad path\n");
        return done(TCL_ERROR);
    }
    const int rc = wdb_import(wdb, ip, dp->d_namep, ts.ts_mat);
    if (rc == -4) {
        append(interp, std::string(dp->d_namep) + " not found in path " + path + "\n");
        return done(TCL_ERROR);
    }
    if (rc < 0) {
        append(interp, std::string("wdb_import failure: ") + dp->d_namep);
        return done(TCL_ERROR);
    }
    return done(TCL_OK);
}

// Declares the package to Tcl and creates no commands. The name follows the pattern that Tcl's
// "load" looks for, the package name followed by "_Init".
int Rt_Init(Tcl_Interp *interp) {
    Tcl_PkgProvideEx(interp, "Rt", "7.44.0", nullptr);
    return TCL_OK;
}

}  // extern "C"

// Animations: parsing "anim" commands, attaching them to a database, applying them during walks,
// writing them back and freeing them.

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/anim.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/walk.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <string>

#include "dir_private.h"
#include "walk_private.h"

namespace {

constexpr unsigned kDebugAnim = 0x200;
constexpr unsigned kDebugAnimMat = 0x400;

std::string path_text(const struct db_full_path *pathp) {
    struct zu_vls v;
    zu_vls_init(&v);
    db_path_to_vls(&v, pathp);
    std::string s = zu_vls_cstr(&v);
    zu_vls_free(&v);
    return s;
}

const char *matrix_op_name(int op) {
    switch (op) {
        case ANM_RSTACK:
            return "ANM_RSTACK";
        case ANM_RARC:
            return "ANM_RARC";
        case ANM_LMUL:
            return "ANM_LMUL";
        case ANM_RMUL:
            return "ANM_RMUL";
        case ANM_RBOTH:
            return "ANM_RBOTH";
        default:
            return op <= 0 ? "(nope)" : "eh?";
    }
}

int matrix_op_from_word(const char *w) {
    if (strcmp(w, "rstack") == 0) return ANM_RSTACK;
    if (strcmp(w, "rarc") == 0) return ANM_RARC;
    if (strcmp(w, "lmul") == 0) return ANM_LMUL;
    if (strcmp(w, "rmul") == 0) return ANM_RMUL;
    if (strcmp(w, "rboth") == 0) return ANM_RBOTH;
    return 0;
}

struct animate *new_anim() {
    auto *anp = (struct animate *)zu_calloc(1, sizeof(struct animate), "struct animate");
    anp->magic = RT_ANIMATE_MAGIC;
    db_full_path_init(&anp->an_path);
    return anp;
}

// Fills the matrix of a matrix animation from argv[4..]; false after logging why not.
bool parse_matrix(struct animate *anp, int argc, const char **argv) {
    const char *opw = argv[3];
    const char *what = argv[4];
    mat_t &m = anp->an_matrix;
    if (strcmp(what, "translate") == 0 || strcmp(what, "xlate") == 0) {
        if (argc < 8) {
            zu_log(
                "db_parse_1anim:  matrix %s translate does not have enough arguments, only "
                "%d\n",
                opw, argc);
            return false;
        }
        MAT_IDN(m);
        MAT_DELTAS(m, atof(argv[5]), atof(argv[6]), atof(argv[7]));
        return true;
    }
    if (strcmp(what, "rot") == 0) {
        if (argc < 8) {
            zu_log("db_parse_1anim:  matrix %s rot does not have enough arguments, only %d\n", opw,
                   argc);
            return false;
        }
        MAT_IDN(m);
        zn_mat_angles(m, atof(argv[5]), atof(argv[6]), atof(argv[7]));
        return true;
    }
    if (strcmp(what, "scale") == 0) {
        if (argc < 6) {
            zu_log("db_parse_1anim:  matrix %s scale does not have enough arguments, only %d\n",
                   opw, argc);
            return false;
        }
        double s = atof(argv[5]);
        if (fabs(s) < 1e-77) {
            zu_log("db_parse_1anim:  matrix %s scale factor is zero\n", opw);
            return false;
        }
        MAT_IDN(m);
        m[15] = 1.0 / s;
        return true;
    }
    if (strcmp(what, "scale_about") == 0) {
        if (argc < 9) {
            zu_log(
                "db_parse_1anim:  matrix %s scale_about does not have enough arguments, only "
                "%d\n",
                opw, argc);
            return false;
        }
        point_t p;
        VSET(p, atof(argv[5]), atof(argv[6]), atof(argv[7]));
        double s = atof(argv[8]);
        if (zn_mat_scale_about_pnt(m, p, s) < 0) {
            zu_log("db_parse_1anim: matrix %s scale_about (%g, %g, %g) scale=%g failed\n", opw,
                   p[0], p[1], p[2], s);
            return false;
        }
        return true;
    }
    if (argc < 20) {
        zu_log("db_parse_1anim:  matrix %s does not have enough arguments, only %d\n", opw, argc);
        return false;
    }
    for (int k = 0; k < 16; k++) m[k] = atof(argv[4 + k]);
    return true;
}

}  // namespace

struct animate **db_root_anims_head(struct db_i *dbip) {
    RT_CK_DBI(dbip);
    return &dbip->i->dbi_root_anims;
}

extern "C" {

struct animate *db_parse_1anim(struct db_i *dbip, int argc, const char **argv) {
    if (!dbip) return nullptr;
    RT_CK_DBI(dbip);
    if (argc < 4 || !argv) {
        zu_log("db_parse_1anim:  not enough arguments\n");
        return nullptr;
    }
    struct animate *anp = new_anim();

    struct db_tree_state ts;
    db_init_db_tree_state(&ts, dbip);
    int r = db_follow_path_for_state(&ts, &anp->an_path, argv[1], 1);
    db_free_db_tree_state(&ts);
    if (r < 0) {
        db_free_1anim(anp);
        return nullptr;
    }

    bool ok = true;
    if (strcmp(argv[2], "matrix") == 0) {
        anp->an_kind = ANIM_MATRIX;
        if (argc < 5) {
            zu_log("db_parse_1anim:  matrix does not have enough arguments\n");
            ok = false;
        } else if ((anp->an_matrix_op = matrix_op_from_word(argv[3])) == 0) {
            zu_log("db_parse_1anim:  Matrix op '%s' unknown\n", argv[3]);
            ok = false;
        } else {
            ok = parse_matrix(anp, argc, argv);
        }
    } else if (strcmp(argv[2], "material") == 0) {
        anp->an_kind = ANIM_MATERIAL;
        zu_vls_init(&anp->an_shader);
        if (argc < 5) {
            zu_log("db_parse_1anim:  material does not have enough arguments, only %d\n", argc);
            ok = false;
        } else if (strcmp(argv[3], "replace") == 0 || strcmp(argv[3], "rboth") == 0) {
            anp->an_material_op = ANP_REPLACE;
        } else if (strcmp(argv[3], "append") == 0) {
            anp->an_material_op = ANP_APPEND;
        } else {
            zu_log("db_parse_1anim:  material animation '%s' unknown\n", argv[3]);
            ok = false;
        }
        if (ok) {
            for (int k = 4; k < argc; k++) {
                if (k > 4) zu_vls_putc(&anp->an_shader, ' ');
                zu_vls_strcat(&anp->an_shader, argv[k]);
            }
        }
    } else if (strcmp(argv[2], "color") == 0) {
        anp->an_kind = ANIM_COLOR;
        if (argc < 6) {
            zu_log("db_parse_1anim:  color does not have enough arguments, only %d\n", argc);
            ok = false;
        } else {
            for (int k = 0; k < 3; k++) anp->an_rgb[k] = atoi(argv[3 + k]);
        }
    } else if (strcmp(argv[2], "temperature") == 0 || strcmp(argv[2], "temp") == 0) {
        anp->an_kind = ANIM_TEMPERATURE;
        anp->an_temperature = (float)atof(argv[3]);
    } else {
        zu_log("db_parse_1anim:  animation type '%s' unknown\n", argv[2]);
        ok = false;
    }
    if (!ok) {
        db_free_1anim(anp);
        return nullptr;
    }
    return anp;
}

int db_parse_anim(struct db_i *dbip, int argc, const char **argv) {
    struct animate *anp = db_parse_1anim(dbip, argc, argv);
    if (!anp) return -1;
    int root = (anp->an_path.fp_len < 2 && argv[1][0] == '/') ? 1 : 0;
    // An animation that finds no list to hang in is released rather than lost.
    if (db_add_anim(dbip, anp, root) != 0) db_free_1anim(anp);
    return 0;
}

int db_add_anim(struct db_i *dbip, struct animate *anp, int root) {
    RT_CK_ANIMATE(anp);
    anp->an_next = nullptr;
    if (root) {
        if (!dbip) zu_bomb("Unexpected NULL dbip encountered in db_add_anim\n");
        if (anp->an_path.fp_len == 0 || !DB_FULL_PATH_CUR_DIR(&anp->an_path)) return 1;
        if (rt_debug & kDebugAnim) zu_log("db_add_anim(%p) root\n", (void *)anp);
        struct animate **headp = db_root_anims_head(dbip);
        while (*headp) headp = &(*headp)->an_next;
        *headp = anp;
        return 0;
    }
    if (anp->an_path.fp_len == 0) return 1;
    struct directory *dp = DB_FULL_PATH_CUR_DIR(&anp->an_path);
    if (!dp) return 1;
    if (rt_debug & kDebugAnim) zu_log("db_add_anim(%p) arc %s\n", (void *)anp, dp->d_namep);
    struct animate **headp = &dp->d_anim;
    while (*headp) headp = &(*headp)->an_next;
    *headp = anp;
    return 0;
}

int db_do_anim(struct animate *anp, mat_t stack, mat_t arc, struct mater_state *materp) {
    RT_CK_ANIMATE(anp);
    const bool dbg = (rt_debug & kDebugAnim) != 0;
    if (dbg) {
        zu_log("db_do_anim(%p) ", (void *)anp);
        if (!materp) zu_log("(null materp) ");
    }
    switch (anp->an_kind) {
        case ANIM_MATRIX: {
            if (dbg)
                zu_log("matrix, op=%s (%d)\n", matrix_op_name(anp->an_matrix_op),
                       anp->an_matrix_op);
            if (rt_debug & kDebugAnimMat) {
                zn_mat_print("on original arc", arc);
                zn_mat_print("on original stack", stack);
            }
            mat_t temp;
            switch (anp->an_matrix_op) {
                case ANM_RSTACK:
                    MAT_COPY(stack, anp->an_matrix);
                    break;
                case ANM_RARC:
                    MAT_COPY(arc, anp->an_matrix);
                    break;
                case ANM_RBOTH:
                    MAT_COPY(stack, anp->an_matrix);
                    MAT_IDN(arc);
                    break;
                case ANM_LMUL:
                    zn_mat_mul(temp, anp->an_matrix, arc);
                    MAT_COPY(arc, temp);
                    break;
                case ANM_RMUL:
                    zn_mat_mul(temp, arc, anp->an_matrix);
                    MAT_COPY(arc, temp);
                    break;
                default:
                    return -1;
            }
            if (rt_debug & kDebugAnimMat) {
                zn_mat_print("arc result", arc);
                zn_mat_print("stack result", stack);
            }
            return 0;
        }
        case ANIM_MATERIAL: {
            if (dbg) zu_log("property\n");
            if (!materp) {
                std::string p = path_text(&anp->an_path);
                zu_log("ERROR db_do_anim(%s) property animation below region, ignored\n",
                       p.c_str());
                return 0;
            }
            if (anp->an_material_op == ANP_REPLACE) {
                if (materp->ma_shader) zu_free(materp->ma_shader, "ma_shader");
                materp->ma_shader = zu_strdupm(zu_vls_cstr(&anp->an_shader), "ma_shader");
            } else if (anp->an_material_op == ANP_APPEND) {
                std::string s = materp->ma_shader ? materp->ma_shader : "";
                s += " ";
                s += zu_vls_cstr(&anp->an_shader);
                if (materp->ma_shader) zu_free(materp->ma_shader, "ma_shader");
                materp->ma_shader = zu_strdupm(s.c_str(), "ma_shader");
            } else {
                zu_log("Unknown anp_op=%d\n", anp->an_material_op);
            }
            return 0;
        }
        case ANIM_COLOR: {
            if (dbg) zu_log("color\n");
            if (!materp) {
                std::string p = path_text(&anp->an_path);
                zu_log("ERROR db_do_anim(%s) color animation below region, ignored\n", p.c_str());
                return 0;
            }
            materp->ma_has_color = 1;
            for (int k = 0; k < 3; k++)
                materp->ma_color[k] = (float)((anp->an_rgb[k] + 0.5) / 255.0);
            return 0;
        }
        case ANIM_TEMPERATURE: {
            if (dbg) zu_log("temperature = %g\n", anp->an_temperature);
            if (!materp) {
                std::string p = path_text(&anp->an_path);
                zu_log("ERROR db_do_anim(%s) temperature animation below region, ignored\n",
                       p.c_str());
                return 0;
            }
            materp->ma_temperature = anp->an_temperature;
            return 0;
        }
        default:
            if (dbg) zu_log("unknown op\n");
            return -1;
    }
}

void db_apply_anims(struct db_full_path *pathp, struct directory *dp, mat_t stack, mat_t arc,
                    struct mater_state *materp) {
    if (!dp) return;
    RT_CK_FULL_PATH(pathp);
    const bool dbg = (rt_debug & kDebugAnim) != 0;
    if (dbg) {
        std::string p = path_text(pathp);
        zu_log("Animate %s with...\n", p.c_str());
    }
    for (struct animate *anp = dp->d_anim; anp; anp = anp->an_next) {
        RT_CK_ANIMATE(anp);
        long i = (long)anp->an_path.fp_len - 1;
        long j = (long)pathp->fp_len - 1;
        if (dbg) {
            std::string p = path_text(&anp->an_path);
            zu_log("\t%s\t", p.c_str());
            zu_log("an_path.fp_len-1:%d  pathp->fp_len-1:%d\n", (int)i, (int)j);
        }
        bool match = true;
        for (; i >= 0 && j >= 0; i--, j--) {
            const struct directory *a = anp->an_path.fp_names[i];
            const struct directory *b = pathp->fp_names[j];
            if (a != b) {
                if (dbg) zu_log("%s != %s\n", a ? a->d_namep : "(null)", b ? b->d_namep : "(null)");
                match = false;
                break;
            }
        }
        if (match) db_do_anim(anp, stack, arc, materp);
    }
}

void db_write_anim(FILE *fop, struct animate *anp) {
    if (!fop) return;
    RT_CK_ANIMATE(anp);
    std::string p = path_text(&anp->an_path);
    if (rt_debug & kDebugAnim) zu_log("db_write_anim: Writing %s\n", p.c_str());
    fprintf(fop, "anim %s ", p.c_str());
    switch (anp->an_kind) {
        case ANIM_MATRIX: {
            fputs("matrix ", fop);
            switch (anp->an_matrix_op) {
                case ANM_RSTACK:
                    fputs("rstack\n", fop);
                    break;
                case ANM_RARC:
                    fputs("rarc\n", fop);
                    break;
                case ANM_LMUL:
                    fputs("lmul\n", fop);
                    break;
                case ANM_RMUL:
                    fputs("rmul\n", fop);
                    break;
                case ANM_RBOTH:
                    fputs("rboth\n", fop);
                    break;
                default:
                    fputs("unknown\n", fop);
                    zu_log("db_write_anim: unknown matrix operation\n");
                    break;
            }
            for (int r = 0; r < 4; r++) {
                for (int c = 0; c < 4; c++) fprintf(fop, " %.15e", anp->an_matrix[r * 4 + c]);
                fputc('\n', fop);
            }
            break;
        }
        case ANIM_MATERIAL:
            fputs("material ", fop);
            if (anp->an_material_op == ANP_REPLACE)
                fputs("replace ", fop);
            else if (anp->an_material_op == ANP_APPEND)
                fputs("append ", fop);
            else
                zu_log("db_write_anim: unknown property operation.\n");
            fputs(zu_vls_cstr(&anp->an_shader), fop);
            break;
        case ANIM_COLOR:
            fprintf(fop, "color %d %d %d", anp->an_rgb[0], anp->an_rgb[1], anp->an_rgb[2]);
            break;
        case ANIM_PROPERTY:
            break;
        default:
            zu_log("db_write_anim: Unknown animate type.\n");
            break;
    }
    fputs(";\n", fop);
}

void db_free_1anim(struct animate *anp) {
    RT_CK_ANIMATE(anp);
    if (anp->an_kind == ANIM_MATERIAL) zu_vls_free(&anp->an_shader);
    db_free_full_path(&anp->an_path);
    anp->magic = 0;
    zu_free(anp, "struct animate");
}

void db_free_anim(struct db_i *dbip) {
    if (!dbip) return;
    RT_CK_DBI(dbip);
    struct animate **headp = db_root_anims_head(dbip);
    while (*headp) {
        struct animate *next = (*headp)->an_next;
        db_free_1anim(*headp);
        *headp = next;
    }
    rt_dir_each_entry(dbip, [](struct directory *dp) {
        while (dp->d_anim) {
            struct animate *next = dp->d_anim->an_next;
            db_free_1anim(dp->d_anim);
            dp->d_anim = next;
        }
    });
}

}  // extern "C"

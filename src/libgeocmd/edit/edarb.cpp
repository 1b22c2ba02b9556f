// edarb: the command-line form of the ARB edits - a new direction for one edge, a face pushed
// out, a face redefined by a plane (asked for step by step when values are missing), a face
// mirrored across an axis, and a renumbering of the vertices.

#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/arb8_edit.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/cmd.h>
#include <zu/vls.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../arb/arb_private.h"
#include "../ged_checks_private.h"
#include "../ged_private.h"
#include "edit_private.h"

namespace {

// Changes the vertices of one ARB and stores it again. ged_edarb_core checks the context and lets
// zu_cmd pick a handler from the table. A handler reads the solid through an ArbObject, works on
// its points in memory and calls write last, so an error before that leaves the database as it
// was. Handlers see the full argument vector: command, subcommand, object name, then the values.
// facedef may also answer GED_MORE with a prompt; it keeps nothing between runs, so the next call
// must repeat the earlier arguments and add the new ones.
const char edarb_usage[] = "edgedir|extrude|mirror|permute arb [args]";
// Pi divided by 180: 90 degrees become about 1.5708 radians.
constexpr double deg2rad = 0.017453292519943295;

// Numbers are read leniently: the leading number of the text, 0 when there is none.
int lenient_int(const char *s) {
    return std::atoi(s);
}
double lenient_real(const char *s) {
    return std::strtod(s, nullptr);
}

// The ARB of one subcommand run, read from the database.
struct ArbObject {
    explicit ArbObject(struct ged *g) : gedp(g) {}
    // A copy would free the same internal form a second time in its destructor.
    ArbObject(const ArbObject &) = delete;
    ArbObject &operator=(const ArbObject &) = delete;
    struct ged *gedp;
    struct directory *dp = nullptr;
    struct rt_db_internal intern;
    // True while this object has to free intern: set by a successful read, cleared by write.
    // Before that intern is uninitialised and must not be freed.
    bool held = false;
    ~ArbObject() {
        if (held) rt_db_free_internal(&intern);
    }
    rt_arb_internal *arb() const { return static_cast<rt_arb_internal *>(intern.idb_ptr); }
    // The shared reading steps: GED_OK, or GED_ERROR with the reason in the result.
    int read(const char *argv[]) {
        dp = db_lookup(gedp->dbip, argv[2], 0);
        if (!dp) {
            zu_vls_printf(gedp->ged_result, "Unable to find %s in the database.", argv[2]);
            return GED_ERROR;
        }
        if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
            zu_vls_printf(gedp->ged_result, "Database read failure.");
            return GED_ERROR;
        }
        // Set ahead of the type check, so that a solid refused there is still freed by the
        // destructor.
        held = true;
        if (intern.idb_minor_type != ID_ARB8) {
            zu_vls_printf(gedp->ged_result, "%s %s: solid type must be ARB\n", argv[0], argv[1]);
            return GED_ERROR;
        }
        return GED_OK;
    }
    int write() {
        // The internal form is given up to rt_db_put_internal, whether or not the put succeeds, so
        // the object must not be used after write.
        held = false;
        if (rt_db_put_internal(dp, gedp->dbip, &intern, nullptr) < 0) {
            zu_vls_printf(gedp->ged_result, "Database write failure.");
            return GED_ERROR;
        }
        return GED_OK;
    }
};

// Prints a subcommand's usage; help with only the command and subcommand, else error.
int sub_usage(struct ged *gedp, int argc, const char *argv[], const char *usage) {
    zu_vls_printf(gedp->ged_result, "Usage: %s %s %s", argv[0], argv[1], usage);
    // Two arguments are the command and subcommand alone, which counts as asking for help; other
    // wrong counts are errors.
    return argc == 2 ? GED_HELP : GED_ERROR;
}

// The types whose faces can be pushed out or redefined.
bool face_editable(int type) {
    return type == 4 || type == 6 || type == 8;
}

int refuse_type(struct ged *gedp, int type) {
    zu_vls_printf(gedp->ged_result, "ARB%d: extrusion of faces not allowed\n", type);
    return GED_ERROR;
}

int edgedir(void *data, int argc, const char **argv) {
    auto *gedp = static_cast<struct ged *>(data);
    if (argc != 6 && argc != 7)
        return sub_usage(gedp, argc, argv, "arb edge [delta_x delta_y delta_z] | [rot fb]");
    int edge;
    // Unlike the lenient readers, this refuses a word without a leading number instead of taking
    // it as 0.
    if (std::sscanf(argv[3], "%d", &edge) != 1) {
        zu_vls_printf(gedp->ged_result, "bad edge - %s", argv[3]);
        return GED_ERROR;
    }
    ArbObject obj(gedp);
    if (obj.read(argv) != GED_OK) return GED_ERROR;
    const struct zn_tol *tol = arb_cmd_tol(gedp);
    const int type = rt_arb_std_type(&obj.intern, tol);
    // The number of edges depends on the ARB type, so the range can be checked only once the solid
    // has been read. Users count edges from 1.
    if (edge < 1 || edge > arb_edge_count(type)) {
        zu_vls_printf(gedp->ged_result, "bad edge - %s", argv[3]);
        return GED_ERROR;
    }
    vect_t dir;
    if (argc == 6) {
        const double rot = lenient_real(argv[4]) * deg2rad, fb = lenient_real(argv[5]) * deg2rad;
        // rot turns in the xy plane from the x axis and fb lifts the direction out of it. For
        // example, rot 90 and fb 0 give (0, 1, 0), and fb 90 gives (0, 0, 1), apart from rounding.
        VSET(dir, std::cos(rot) * std::cos(fb), std::sin(rot) * std::cos(fb), std::sin(fb));
    } else {
        VSET(dir, lenient_real(argv[4]), lenient_real(argv[5]), lenient_real(argv[6]));
    }
    // A direction of practically no length gives the edge no slope. Three words without numbers
    // end here too, since they read as 0 0 0.
    if (MAGNITUDE(dir) < 1e-77) {
        zu_vls_printf(gedp->ged_result, "%s %s: BAD slope\n", argv[0], argv[1]);
        return GED_ERROR;
    }
    plane_t planes[6];
    struct zu_vls msgs = ZU_VLS_EMPTY;
    if (rt_arb_calc_planes(&msgs, obj.arb(), type, planes, tol) < 0) {
        zu_vls_printf(gedp->ged_result, "%s. Cannot calculate plane equations for faces\n",
                      zu_vls_cstr(&msgs));
        zu_vls_free(&msgs);
        return GED_ERROR;
    }
    zu_vls_free(&msgs);
    // The edge index passed on counts from 0, and the planes must be those of the solid before the
    // change.
    if (rt_arb_edit(gedp->ged_result, obj.arb(), nullptr, type, edge - 1, 1, dir, planes, tol) !=
        0) {
        zu_vls_printf(gedp->ged_result, "Error editing arb\n");
        return GED_ERROR;
    }
    return obj.write();
}

int extrude(void *data, int argc, const char **argv) {
    auto *gedp = static_cast<struct ged *>(data);
    if (argc != 5) return sub_usage(gedp, argc, argv, "arb face distance");
    ArbObject obj(gedp);
    if (obj.read(argv) != GED_OK) return GED_ERROR;
    const struct zn_tol *tol = arb_cmd_tol(gedp);
    const int type = rt_arb_std_type(&obj.intern, tol);
    if (!face_editable(type)) return refuse_type(gedp, type);
    plane_t planes[7];
    // The distance is typed in the database's local unit, while the points are in base units. With
    // a factor of 25.4, a distance of 2 becomes 50.8.
    const fastf_t distance = lenient_real(argv[4]) * gedp->dbip->dbi_local2base;
    if (arb_extrude(obj.arb(), lenient_int(argv[3]), tol, planes, distance) != 0) {
        zu_vls_printf(gedp->ged_result, "ARB%d: error extruding face\n", type);
        return GED_ERROR;
    }
    return obj.write();
}

// The face plane (0-5) that a face's vertex digits select, or -1; the digit product in *product.
int face_plane(int face, int type, int *product) {
    // The product makes the order of the digits irrelevant: 1234 and 4321 both give 24, and 5678
    // gives 1680, which is plane 1. At most the last four digits count, so the product cannot
    // exceed 6561. A zero digit makes it 0, which matches no case.
    int p = 1;
    for (int i = 0; i < 4 && face > 0; ++i, face /= 10) p *= face % 10;
    *product = p;
    switch (p) {
        case 6:
            return 0;
        case 24:
            // 24 is 2*3*4 as well as 1*2*3*4, so the type decides: face 234 of an ARB4 or face
            // 1234 of the larger ones.
            return type == 4 ? 2 : 0;
        case 8:
        case 180:
        case 210:
        case 1680:
            return 1;
        case 20:
        case 30:
        case 120:
        case 160:
            return 2;
        case 10:
        case 12:
        case 252:
            return 3;
        case 60:
        case 72:
            return 4;
        case 420:
        case 672:
            return 5;
        default:
            return -1;
    }
}

// The prompt for the next values of a facedef method with n arguments so far, or null when the
// values are complete.
const char *facedef_prompt(char method, int n, const char **argv, struct zu_vls *out) {
    // n is the whole argument count and must be at least 5, because the method letter is argument
    // 4 and its values start at 5. So n - 5 values are present, and that number picks the prompt
    // for the rest. With method a and n of 7, A and B are there and C, D are asked for.
    switch (method) {
        case 'a': {
            static const char *const p[] = {
                "Enter A, B, C, D of plane equation: ", "Enter B, C, D of plane equation: ",
                "Enter C, D of plane equation: ", "Enter D of plane equation: "};
            return n >= 9 ? nullptr : p[n - 5];
        }
        case 'b': {
            if (n >= 14) return nullptr;
            static const char *const p[] = {"Enter X, Y, Z of point", "Enter Y, Z of point",
                                            "Enter Z of point"};
            // Nine values make three points. With n of 9 four values are present: (9 - 5) % 3 is 1
            // and (9 - 2) / 3 is 2, so Y and Z of point 2 are asked for.
            zu_vls_sprintf(out, "%s %d: ", p[(n - 5) % 3], (n - 2) / 3);
            return zu_vls_cstr(out);
        }
        case 'c': {
            // A vertex such as v3 completes the values with one word, a point takes three. The
            // count is tested first so that argv[7] is read only when it exists.
            if (n >= 10 || (n >= 8 && argv[7][0] == 'v')) return nullptr;
            static const char *const p[] = {"Enter rot, fb angles: ", "Enter fb angle: ",
                                            "Enter fixed vertex(v#) or point(X Y Z): ",
                                            "Enter Y, Z of point: ", "Enter Z of point: "};
            return p[n - 5];
        }
        default: {
            static const char *const p[] = {
                "Enter X, Y, Z of fixed point: ", "Enter Y, Z of fixed point: ",
                "Enter Z of fixed point: "};
            return n >= 8 ? nullptr : p[n - 5];
        }
    }
}

// A point from three arguments in local units.
void local_point(struct ged *gedp, point_t out, const char **argv) {
    // Reads three words unconditionally; facedef calls this only after facedef_prompt has found
    // the values complete.
    const double l2b = gedp->dbip->dbi_local2base;
    VSET(out, lenient_real(argv[0]) * l2b, lenient_real(argv[1]) * l2b,
         lenient_real(argv[2]) * l2b);
}

// Swaps the plane of one face and recomputes the vertices from the whole set of planes. The solid,
// its type and the face are checked ahead of the prompts, so a wrong face is reported before
// values are asked for.
int facedef(void *data, int argc, const char **argv) {
    auto *gedp = static_cast<struct ged *>(data);
    if (argc < 4) return sub_usage(gedp, argc, argv, "arb face [a|b|c|d parameters]");
    ArbObject obj(gedp);
    if (obj.read(argv) != GED_OK) return GED_ERROR;
    const struct zn_tol *tol = arb_cmd_tol(gedp);
    const int type = rt_arb_std_type(&obj.intern, tol);
    if (!face_editable(type)) return refuse_type(gedp, type);
    plane_t planes[6];
    struct zu_vls msgs = ZU_VLS_EMPTY;
    const int planes_ok = rt_arb_calc_planes(&msgs, obj.arb(), type, planes, tol);
    if (planes_ok < 0) zu_vls_printf(gedp->ged_result, "%s", zu_vls_cstr(&msgs));
    zu_vls_free(&msgs);
    if (planes_ok < 0) return GED_ERROR;

    const int face = lenient_int(argv[3]);
    int product = 1;
    // Zero, a negative number or a word without a number skips the lookup, and the message then
    // shows the initial product of 1.
    const int plane = face < 1 ? -1 : face_plane(face, type, &product);
    if (plane < 0) {
        zu_vls_printf(gedp->ged_result, "bad face (product=%d)\n", product);
        return GED_ERROR;
    }
    if (argc == 4) {
        zu_vls_printf(
            gedp->ged_result,
            "\ta   planar equation\n\tb   3 points\n\tc   rot, fb angles + fixed pt\n"
            "\td   same plane thru fixed pt\n\tq   quit\nEnter form of new face definition: ");
        return GED_MORE;
    }
    // The first letter alone selects the method, so a longer word beginning with b counts as b.
    const char method = argv[4][0];
    // Quitting is a success that writes nothing back.
    if (method == 'q') return GED_OK;
    if (method != 'a' && method != 'b' && method != 'c' && method != 'd') {
        zu_vls_printf(gedp->ged_result, "facedef: %s is not an option\n", argv[4]);
        return GED_ERROR;
    }
    struct zu_vls prompt = ZU_VLS_EMPTY;
    // The prompt for method b lives in this string, so it must be copied to the result before the
    // string is freed.
    if (const char *p = facedef_prompt(method, argc, argv, &prompt)) {
        zu_vls_printf(gedp->ged_result, "%s", p);
        zu_vls_free(&prompt);
        return GED_MORE;
    }
    zu_vls_free(&prompt);

    // Points into the array, so a change through pl is what rt_arb_calc_points sees; the other
    // planes keep their values.
    fastf_t *pl = planes[plane];
    switch (method) {
        case 'a':
            VSET(pl, lenient_real(argv[5]), lenient_real(argv[6]), lenient_real(argv[7]));
            VUNITIZE(pl);
            // With a unit normal the fourth value is a distance from the origin, so it is
            // converted like a length, while A, B and C are not.
            pl[3] = lenient_real(argv[8]) * gedp->dbip->dbi_local2base;
            break;
        case 'b': {
            point_t a, b, c;
            local_point(gedp, a, argv + 5);
            local_point(gedp, b, argv + 8);
            local_point(gedp, c, argv + 11);
            // Three points on one line, or coinciding ones, fix no plane.
            if (zg_make_plane_3pnts(pl, a, b, c, tol) < 0) {
                zu_vls_printf(gedp->ged_result, "facedef: not a plane\n");
                return GED_ERROR;
            }
            break;
        }
        case 'c': {
            const double rot = lenient_real(argv[5]) * deg2rad,
                         fb = lenient_real(argv[6]) * deg2rad;
            VSET(pl, std::cos(rot) * std::cos(fb), std::sin(rot) * std::cos(fb), std::sin(fb));
            point_t fixed;
            if (argv[7][0] == 'v') {
                // The vertex array has eight entries; any other number names no vertex.
                const int v = lenient_int(argv[7] + 1);
                if (v < 1 || v > 8) {
                    zu_vls_printf(gedp->ged_result, "facedef: bad vertex - %s\n", argv[7]);
                    return GED_ERROR;
                }
                // The vertex is already in base units and needs no conversion, unlike a typed
                // point.
                VMOVE(fixed, obj.arb()->pt[v - 1]);
            } else {
                local_point(gedp, fixed, argv + 7);
            }
            // Places the plane through the fixed point: the normal (0, 0, 1) and the point (5, 5,
            // 20) give 20.
            pl[3] = VDOT(pl, fixed);
            break;
        }
        default: {
            point_t fixed;
            local_point(gedp, fixed, argv + 5);
            // The normal computed from the solid stays as it is, so the new face is parallel to
            // the old one.
            pl[3] = VDOT(pl, fixed);
            break;
        }
    }
    // The new plane has to meet its neighbours in usable corners; when it does not, the function
    // returns before write and the stored solid keeps its shape.
    if (rt_arb_calc_points(obj.arb(), type, planes, tol) < 0) {
        zu_vls_printf(gedp->ged_result, "facedef:  unable to find points\n");
        return GED_ERROR;
    }
    return obj.write();
}

int mirface(void *data, int argc, const char **argv) {
    auto *gedp = static_cast<struct ged *>(data);
    if (argc != 5) return sub_usage(gedp, argc, argv, "arb face axis");
    ArbObject obj(gedp);
    if (obj.read(argv) != GED_OK) return GED_ERROR;
    plane_t planes[6];
    // The planes are working space for the call and are not read afterwards. The axis goes on as
    // text.
    if (arb_mirror_face_axis(obj.arb(), planes, lenient_int(argv[3]), argv[4], arb_cmd_tol(gedp)) !=
        0) {
        zu_vls_printf(gedp->ged_result, "ERROR: mirror operation failed\n");
        return GED_ERROR;
    }
    return obj.write();
}

int permute(void *data, int argc, const char **argv) {
    auto *gedp = static_cast<struct ged *>(data);
    if (argc != 4) return sub_usage(gedp, argc, argv, "arb tuple");
    ArbObject obj(gedp);
    if (obj.read(argv) != GED_OK) return GED_ERROR;
    // The tuple is passed on unparsed, so judging it is left to arb_permute.
    if (arb_permute(obj.arb(), argv[3], arb_cmd_tol(gedp)) != 0) {
        zu_vls_printf(gedp->ged_result, "Permute failed\n");
        return GED_ERROR;
    }
    return obj.write();
}

// The row of nulls ends the table for zu_cmd and must stay last.
const struct zu_cmdtab subcommands[] = {{"edgedir", edgedir}, {"extrude", extrude},
                                        {"facedef", facedef}, {"mirface", mirface},
                                        {"permute", permute}, {nullptr, nullptr}};

}  // namespace

int ged_edarb_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", "edarb", edarb_usage);
        return GED_HELP;
    }
    int ret = GED_ERROR;
    // The return value tells whether a subcommand was found and run; the handler's own status,
    // GED_MORE and GED_HELP included, comes back in ret.
    if (zu_cmd(subcommands, argc, argv, 1, gedp, &ret) != 0) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", "edarb", edarb_usage);
        return GED_ERROR;
    }
    return ret;
}

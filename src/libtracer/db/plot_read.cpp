// Reading UNIX-plot (plot3) streams, binary or text, into coloured vector lists.

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <tracer/plot.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zv/font.h>
#include <zv/vlist.h>

namespace {

// Turns a plot stream into vector lists, one list per colour. rt_uplot_to_vlist reads a command
// letter at a time and rt_process_uplot_value looks it up in a table, reads the operands the table
// announces and then draws, so even ignored commands consume their operands and the stream stays
// in step. Moves and continued lines share a pen position that outlives a single call and a single
// stream. Because a colour change switches lists, the pen also remembers whether the current list
// already holds a move to its position.
enum OperandKind { kNone, kShort, kDouble, kByte, kString };

enum Action {
    kIgnore,
    kColor,
    kMove3,
    kCont3,
    kLine3,
    kPoint3,
    kMove2,
    kCont2,
    kLine2,
    kPoint2,
    kLabel
};

struct PlotCommand {
    const char *name;  // null for a letter that is no command
    OperandKind kind;
    int count;
    Action action;
};

// Longest text operand kept, and the buffer that reads a text-mode word ("%256s").
constexpr int kMaxString = 255;
constexpr int kWordBuf = 257;

// The command table, indexed by letter - 'A'.
const PlotCommand *command_of(int c) {
    // Filled on the first call and kept for the life of the process, so returned pointers stay
    // valid. Letters without an entry keep a null name.
    static PlotCommand table['z' - 'A' + 1];
    static bool filled = false;
    if (!filled) {
        auto set = [](char l, const char *n, OperandKind k, int cnt, Action a) {
            table[l - 'A'] = PlotCommand{n, k, cnt, a};
        };
        set('C', "color", kByte, 3, kColor);
        set('F', "flush", kNone, 0, kIgnore);
        set('L', "3line", kShort, 6, kLine3);
        set('M', "3move", kShort, 3, kMove3);
        set('N', "3cont", kShort, 3, kCont3);
        set('O', "d_3move", kDouble, 3, kMove3);
        set('P', "3point", kShort, 3, kPoint3);
        set('Q', "d_3cont", kDouble, 3, kCont3);
        set('S', "3space", kShort, 6, kIgnore);
        set('V', "d_3line", kDouble, 6, kLine3);
        set('W', "d_3space", kDouble, 6, kIgnore);
        set('X', "d_3point", kDouble, 3, kPoint3);
        set('a', "arc", kShort, 6, kIgnore);
        set('c', "circle", kShort, 3, kIgnore);
        set('e', "erase", kNone, 0, kIgnore);
        set('f', "linmod", kString, 1, kIgnore);
        set('i', "d_circle", kDouble, 3, kIgnore);
        set('l', "line", kShort, 4, kLine2);
        set('m', "move", kShort, 2, kMove2);
        set('n', "cont", kShort, 2, kCont2);
        set('o', "d_move", kDouble, 2, kMove2);
        set('p', "point", kShort, 2, kPoint2);
        set('q', "d_cont", kDouble, 2, kCont2);
        set('r', "d_arc", kDouble, 6, kIgnore);
        set('s', "space", kShort, 4, kIgnore);
        set('t', "label", kString, 1, kLabel);
        set('v', "d_line", kDouble, 4, kLine2);
        set('w', "d_space", kDouble, 4, kIgnore);
        set('x', "d_point", kDouble, 2, kPoint2);
        filled = true;
    }
    // The table spans 58 characters from A to z, so M is entry 12. The punctuation between Z and a
    // passes this range test and is turned away by its null name.
    if (c < 'A' || c > 'z') return nullptr;
    const PlotCommand *cmd = &table[c - 'A'];
    return cmd->name ? cmd : nullptr;
}

// The pen shared by every stream read in this process: last point and whether the current
// chain already holds a move to it.
point_t pen_last = {0.0, 0.0, 0.0};
// False means the next continued line must first put a move to pen_last into its list.
bool pen_moved = false;

// A 16-bit value, low byte first; bytes past the end of the stream count as 0.
double read_short(FILE *fp) {
    int lo = fgetc(fp);
    int hi = fgetc(fp);
    if (lo == EOF) lo = 0;
    if (hi == EOF) hi = 0;
    // The bytes are joined as unsigned and then read as signed: 0x2C, 0x01 gives 300, and 0xFF,
    // 0xFF gives -1 rather than 65535.
    return (double)(int16_t)(uint16_t)((unsigned)lo | ((unsigned)hi << 8));
}

double read_double(FILE *fp) {
    unsigned char buf[8] = {0};
    if (fread(buf, 1, 8, fp) != 8) {
        zu_log("WARNING: uplot read failure\n");
        // A partly read number is thrown away whole, so the result is 0 and not a mix of bytes.
        memset(buf, 0, sizeof(buf));
    }
    double d = 0.0;
    zu_cv_ntohd(&d, buf, 1);
    return d;
}

// The bytes up to the next newline (consumed, not kept) or the end; at most 255 are kept.
void read_binary_string(FILE *fp, char *out) {
    int n = 0;
    int c;
    while ((c = fgetc(fp)) != EOF && c != '\n') {
        // Bytes beyond the limit are still consumed, so the next command starts after the newline.
        // At most 255 are stored, which leaves room for the closing null in a buffer of 256.
        if (n < kMaxString) out[n++] = (char)c;
    }
    out[n] = '\0';
}

void skip_space(FILE *fp) {
    int c;
    // The main loop takes the next character as a command, so the line end after text operands
    // must be skipped. The first character that is not white space is put back, as it is that
    // command.
    while ((c = fgetc(fp)) != EOF && isspace(c)) {
    }
    if (c != EOF) ungetc(c, fp);
}

// Reads the operands of `cmd` into nums (at most 6) or str.
void read_operands(const PlotCommand *cmd, FILE *fp, int mode, double nums[6], char *str) {
    if (!mode) {
        for (int i = 0; i < cmd->count; i++) {
            switch (cmd->kind) {
                case kShort:
                    nums[i] = read_short(fp);
                    break;
                case kDouble:
                    nums[i] = read_double(fp);
                    break;
                case kByte: {
                    int c = fgetc(fp);
                    if (c == EOF) return;  // the remaining values stay 0
                    nums[i] = (double)c;
                    break;
                }
                case kString:
                    read_binary_string(fp, str);
                    break;
                case kNone:
                    break;
            }
        }
        return;
    }
    for (int i = 0; i < cmd->count; i++) {
        switch (cmd->kind) {
            case kShort:
            case kDouble: {
                double v = 0.0;
                if (fscanf(fp, "%lf", &v) != 1) {
                    zu_log(cmd->kind == kShort ? "WARNING: uplot short input failure\n"
                                               : "WARNING: uplot floating point input failure\n");
                    v = 0.0;
                }
                nums[i] = v;
                break;
            }
            case kByte: {
                unsigned int u = 0;
                if (fscanf(fp, "%u", &u) != 1) {
                    zu_log("WARNING: uplot character input failure\n");
                    u = 0;
                }
                // Colour parts are capped, so 300 becomes 255.
                nums[i] = (double)(u > 255 ? 255 : u);
                break;
            }
            case kString: {
                // A word of up to 256 characters is read; 255 of them are kept.
                char word[kWordBuf] = {0};
                if (fscanf(fp, "%256s", word) != 1) {
                    zu_log("WARNING: uplot string input failure\n");
                    word[0] = '\0';
                }
                // The scan stops at white space, so a text operand is a single word. Cutting it
                // here keeps the copy to str within 256 bytes, closing null included.
                word[kMaxString] = '\0';
                memcpy(str, word, kMaxString + 1);
                break;
            }
            case kNone:
                break;
        }
    }
    skip_space(fp);
}

void append(struct zv_vlblock *vbp, struct zu_list *vhead, const point_t p, int code) {
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list head");
    zv_vlist_append(vbp->free_vlist_hd, vhead, p, code);
}

void move_pen(struct zv_vlblock *vbp, struct zu_list *vhead, const point_t p) {
    append(vbp, vhead, p, ZV_VLIST_LINE_MOVE);
    VMOVE(pen_last, p);
    pen_moved = true;
}

// After a colour change the new list knows nothing of the pen, so the old position is repeated as
// a move. A move to (1,2), a colour and a continue to (3,4) leave a move to (1,2) and a draw to
// (3,4) in the new colour's list.
void cont_pen(struct zv_vlblock *vbp, struct zu_list *vhead, const point_t p) {
    if (!pen_moved) {
        append(vbp, vhead, pen_last, ZV_VLIST_LINE_MOVE);
        pen_moved = true;
    }
    append(vbp, vhead, p, ZV_VLIST_LINE_DRAW);
    VMOVE(pen_last, p);
}

void line(struct zv_vlblock *vbp, struct zu_list *vhead, const point_t a, const point_t b) {
    append(vbp, vhead, a, ZV_VLIST_LINE_MOVE);
    append(vbp, vhead, b, ZV_VLIST_LINE_DRAW);
}

// The point of the chain's last command, or the origin for an empty chain.
void last_point(const struct zu_list *vhead, point_t out) {
    VSETALL(out, 0.0);
    if (ZU_LIST_IS_EMPTY(vhead)) return;
    // The head's back link leads to the last chunk. Its fill count is checked against the chunk
    // size before it is used as an index.
    const struct zv_vlist *vp = (const struct zv_vlist *)vhead->back;
    if (vp->nused > 0 && vp->nused <= ZV_VLIST_CHUNK) VMOVE(out, vp->pt[vp->nused - 1]);
}

}  // namespace

extern "C" {

// Returns 0, or -1 for a letter that is no command, in which case no operand is read. A colour
// command changes *vhead, so the caller must pass the same variable for the whole stream.
int rt_process_uplot_value(struct zu_list **vhead, struct zv_vlblock *vbp, FILE *fp, int c,
                           int mode, fastf_t char_size) {
    const PlotCommand *cmd = command_of(c);
    if (!cmd) {
        fprintf(stderr, "Qov : Bad command '%c' (0x%02x)\n", c, (unsigned)(c & 0xff));
        return -1;
    }

    double n[6] = {0, 0, 0, 0, 0, 0};
    char str[kMaxString + 1] = {0};
    read_operands(cmd, fp, mode, n, str);

    point_t a, b;
    switch (cmd->action) {
        case kIgnore:
            break;
        case kColor:
            *vhead = zv_vlblock_find(vbp, (int)n[0], (int)n[1], (int)n[2]);
            pen_moved = false;
            break;
        case kMove3:
            VSET(a, n[0], n[1], n[2]);
            move_pen(vbp, *vhead, a);
            break;
        case kMove2:
            VSET(a, n[0], n[1], 0.0);
            move_pen(vbp, *vhead, a);
            break;
        case kCont3:
            VSET(a, n[0], n[1], n[2]);
            cont_pen(vbp, *vhead, a);
            break;
        case kCont2:
            VSET(a, n[0], n[1], 0.0);
            cont_pen(vbp, *vhead, a);
            break;
        case kLine3:
            VSET(a, n[0], n[1], n[2]);
            VSET(b, n[3], n[4], n[5]);
            line(vbp, *vhead, a, b);
            break;
        case kLine2:
            VSET(a, n[0], n[1], 0.0);
            VSET(b, n[2], n[3], 0.0);
            line(vbp, *vhead, a, b);
            break;
        case kPoint3:
            VSET(a, n[0], n[1], n[2]);
            // A point is stored as a line of zero length.
            line(vbp, *vhead, a, a);
            break;
        case kPoint2:
            VSET(a, n[0], n[1], 0.0);
            line(vbp, *vhead, a, a);
            break;
        case kLabel: {
            ZU_CK_MAGIC(*vhead, ZU_LIST_HEAD_MAGIC, "zu_list head");
            mat_t rot;
            MAT_IDN(rot);
            // The text starts where the last command of the current list ended, not at pen_last.
            last_point(*vhead, a);
            zv_vlist_3string(*vhead, vbp->free_vlist_hd, str, a, rot, char_size);
            break;
        }
    }
    return 0;
}

// A mode of 0 reads binary operands and any other value reads text. Drawing starts in the list for
// colour 255,255,0 until a colour command comes. The first bad command ends the reading with -1,
// and what was drawn before it stays in vbp.
int rt_uplot_to_vlist(struct zv_vlblock *vbp, FILE *fp, fastf_t char_size, int mode) {
    ZU_CK_MAGIC(vbp, ZV_VLBLOCK_MAGIC, "zv_vlblock");
    struct zu_list *vhead = zv_vlblock_find(vbp, 255, 255, 0);
    int c;
    while ((c = fgetc(fp)) != EOF) {
        if (rt_process_uplot_value(&vhead, vbp, fp, c, mode, char_size)) return -1;
    }
    return 0;
}

}  // extern "C"

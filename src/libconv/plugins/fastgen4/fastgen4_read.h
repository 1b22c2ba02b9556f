#pragma once
// The FASTGEN4 reader's run state: the name trees, hole and split lists and colour ranges that
// its passes build, and the steps that the tests reach directly.

#include <stdio.h>

#include <utility>
#include <vector>

#include <conv/gcv.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/list.h>

namespace fastgen4_read {

struct fast4_color {
    zu_list l;
    short low, high;
    unsigned char rgb[3];
};

struct hole_list {
    int group, component;
    hole_list *next;
};

struct holes {
    int group, component;
    int type;  // 1 HOLE, 2 WALL
    hole_list *members;
    holes *next;
};

struct compsplt {
    int ident_to_split;
    int new_ident;
    double z;
    compsplt *next;
};

struct name_tree {
    uint32_t magic;
    int region_id;  // negative for solid names
    int mode;
    int inner;  // -1 for a region name, else the solid's part number
    int in_comp_group;
    char *name;
    name_tree *nleft, *nright;
    name_tree *rleft, *rright;
};

struct fastgen4_read_state {
    const gcv_opts *options;
    rt_wdb *output;
    FILE *input;
    FILE *plot_fp, *vorsk_fp;
    // The "sections" list, held as inclusive ranges: a range of the option text is one entry
    // however many identifiers it covers.
    std::vector<std::pair<long, long>> region_list;
    point_t *grid_points;
    zu_list *group_head;
    std::vector<name_tree *> stack, stack2;
    zu_list colors;
    compsplt *splits;
    name_tree *root;
    holes *hole_head;
    int *faces;
    unsigned char *facemode;
    double *thickness;
    double min_radius;
    size_t group_count;
    int grid_size;
    int max_grid;
    int mode;
    int group_id, comp_id;
    int region_id;
    int region_id_max;
    int pass;
    int bot;
    int comp_count;
    int face_size, face_count;
    char line[129];
    char field[9];
    char vehicle[17];
};

using State = fastgen4_read_state;

// Names a component's region; an inconsistent name tree ends the process.
void Insert_region_name(State &s, const char *name, int reg_id);
// Walks both name trees, checking every node; a bad node ends the process.
void check_tree(State &s);
// Frees every node of the name trees.
void free_tree(State &s);
// Closes the current section and opens the one on the current card (final: only closes).
void f4_do_section(State &s, int final);

}  // namespace fastgen4_read

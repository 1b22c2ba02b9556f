#pragma once
// The legacy ASCII VTK reader: its option record, the run's state with the line and token
// readers, the readers of point lists, attribute-data and field blocks, and the five dataset
// converters.

#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include <conv/gcv.h>
#include <dbwrite/wdb.h>
#include <zu/avs.h>
#include <zu/list.h>

struct vtk_read_options {
    const char *scalar_array;
    const char *vector_array;
    double point_scale;
    const char *units;
    const char *vertices;
    double vertex_radius;
    int32_t vertex_max;
    const char *lines;
    double line_radius;
    const char *cells;
    int32_t cell_max;
    const char *grid;
};

/// One named array of an attribute-data block.
struct vtk_darray {
    std::string name;
    int64_t components = 1;
    uint64_t tuples = 0;
    std::vector<double> values;  ///< components x tuples values, those never read 0.0
};

struct vtk_read_state {
    const gcv_opts *opts;
    const vtk_read_options *ropts;
    std::string path;
    FILE *fp = nullptr;
    rt_wdb *wdbp = nullptr;
    zu_list all_members;
    std::string line;
    bool pushback = false;
    std::string token_buf;
    size_t cursor = std::string::npos;  ///< npos: the copy is used up
    int skipped = 0;
    std::vector<std::pair<std::string, std::string>> attrs;
    bool attrs_init = false;
    std::string header;
    std::string dataset;
    long long file_size = 0;
};

/// The next line, or false at the end of input.
bool vtk_next_line(vtk_read_state *st);
/// The next word, reading further lines as needed; false at the end of input.
bool vtk_next_token(vtk_read_state *st, std::string *word);
/// The words of the current line (at most `limit`).
std::vector<std::string> vtk_words(const std::string &line, size_t limit);
/// Bytes of the input not yet read.
long long vtk_bytes_left(const vtk_read_state *st);
bool vtk_read_points(vtk_read_state *st, size_t n, std::vector<double> *points);
void vtk_read_data_arrays(vtk_read_state *st, uint64_t n, std::vector<vtk_darray> *scalars,
                          std::vector<vtk_darray> *vectors);
void vtk_read_field(vtk_read_state *st, long count);
void vtk_attr_add(vtk_read_state *st, const std::string &name, const std::string &value);
void vtk_attrs_apply(vtk_read_state *st);
void vtk_add_cell_member(vtk_read_state *st, const std::string &name, bool has_colour, double value,
                         double lo, double hi);
void vtk_ramp(double v, double lo, double hi, unsigned char rgb[3]);
double vtk_scale(const vtk_read_state *st);
long vtk_long(const std::string &word);
double vtk_double(const std::string &word);

int vtk_read_polydata(vtk_read_state *st);
int vtk_read_unstructured_grid(vtk_read_state *st);
int vtk_read_structured_points(vtk_read_state *st);
int vtk_read_rectilinear_grid(vtk_read_state *st);
int vtk_read_structured_grid(vtk_read_state *st);

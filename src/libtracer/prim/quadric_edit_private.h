#pragma once
// The shared mechanisms of the quadric and simple-parameter editors: mode selection, the
// one-number prelude, setting a length, mouse scaling, rotating a vector and the parameter text.

#include <tracer/edit.h>
#include <zn/defines.h>

namespace quadric_edit {

// An editor's own code and the edmode its mode selection gives.
struct CodeMode {
    int code;
    int edmode;
};

// Mode selection: edflag = code, edmode from the generic table overridden by `modes`, then key 30
// with the int 1 when `fire_state`.
void select_mode(rt_edit *s, int code, const CodeMode *modes, int n, bool fire_state);

// Appends `text` to msgs, clears e_inpara and refuses (1).
int refuse(rt_edit *s, const char *text);

// The one-number prelude; 1 when the command is refused.
int one_number_prelude(rt_edit *s);

// The factor of setting a length whose current value is `current`: with a typed number the new
// length (times the path scale) over it, stored in es_scale; else the pending es_scale.
fastf_t length_factor(rt_edit *s, fastf_t current);

// A typed length cannot be set on a zero length or value (the factor would be unbounded):
// refused with a message; 0 when `current` can be scaled.
int refuse_zero(rt_edit *s, fastf_t current);

// Sets the length of vector v, or of value *x (convention 3). 0, or 1 when refused.
int set_vector_length(rt_edit *s, fastf_t *v);
int set_value(rt_edit *s, fastf_t *x);

// True when the command has nothing to apply: no typed number and no pending mouse factor.
bool nothing_pending(const rt_edit *s);

// The rotation matrix of a vector rotation; 1 when refused.
int rotation_matrix(rt_edit *s, mat_t m);

// v <- upper 3x3 of m times v, divided by m's element 15.
void rotate_vec(vect_t v, const mat_t m);

// The mouse scaling of the generic scale command; 0.
int mouse_scale(rt_edit *s, const vect_t mouse);

// The new value of a torus radius command (after the prelude): the typed number times the path
// scale (kept in e_para[0]), or the current value times the pending es_scale; values below
// 1e-39 become 4e-39. False when nothing is pending.
bool torus_radius(rt_edit *s, fastf_t current, fastf_t *out);

// Sets a semi-axis length of a paraboloid or hyperboloid (convention 3); the semi-major (`major`)
// is kept at least `other`, the semi-minor at most `other`, else nothing changes and the system
// log is told. 0, or 1 when refused.
int set_semi_axis(rt_edit *s, fastf_t *x, fastf_t other, bool major);

// True when `code` is one of the n codes.
bool one_of(int code, const int *codes, int n);

// One line of a parameter text.
enum class Conv {
    Length,     // written times base2local, read times local2base
    Plain,      // no conversion either way
    UnitAxis,   // written as it is, normalised when read
    Normal,     // written times base2local, normalised (not converted) when read
    Exponents,  // two plain numbers written "<%.9f, %.9f>"
};
struct Field {
    const char *label;  // "Vertex", ...
    fastf_t *v;
    int n;  // 1 or 3 (2 for Exponents)
    Conv conv;
    fastf_t *second = nullptr;  // the second number of Exponents
};

// Appends one "label: values\n" line per field.
void write_fields(zu_vls *out, const Field *fields, int n, fastf_t base2local);

// Reads the lines of `text` into the fields; 0 when the last line was reached, 1 for a null text
// or a text that ends earlier (what was read stays).
int read_fields(const char *text, const Field *fields, int n, fastf_t local2base);

}  // namespace quadric_edit

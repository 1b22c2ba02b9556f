#pragma once
// The OpenGL entry points the shared operations call, gathered in one table per module. Each
// module that carries the operations fills its own table from its own OpenGL library (libGL
// for libdisplaygl, the off-screen library's address lookup for the software rasteriser), so
// that two OpenGL libraries in one process never receive each other's calls.

#include <GL/gl.h>

struct dm;
struct dm_impl;
struct gl_vars;

#define DMGL_FUNCTIONS(X)                                                         \
    X(void, Begin, (GLenum))                                                      \
    X(void, End, (void))                                                          \
    X(void, Vertex2d, (GLdouble, GLdouble))                                       \
    X(void, Vertex2f, (GLfloat, GLfloat))                                         \
    X(void, Vertex3d, (GLdouble, GLdouble, GLdouble))                             \
    X(void, Vertex3dv, (const GLdouble *))                                        \
    X(void, Normal3dv, (const GLdouble *))                                        \
    X(void, Color3ub, (GLubyte, GLubyte, GLubyte))                                \
    X(void, Color4ub, (GLubyte, GLubyte, GLubyte, GLubyte))                       \
    X(void, Color3f, (GLfloat, GLfloat, GLfloat))                                 \
    X(void, TexCoord2f, (GLfloat, GLfloat))                                       \
    X(void, ClearColor, (GLclampf, GLclampf, GLclampf, GLclampf))                 \
    X(void, Clear, (GLbitfield))                                                  \
    X(void, Enable, (GLenum))                                                     \
    X(void, Disable, (GLenum))                                                    \
    X(GLboolean, IsEnabled, (GLenum))                                             \
    X(void, MatrixMode, (GLenum))                                                 \
    X(void, LoadIdentity, (void))                                                 \
    X(void, LoadMatrixf, (const GLfloat *))                                       \
    X(void, LoadMatrixd, (const GLdouble *))                                      \
    X(void, Ortho, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))  \
    X(void, PushMatrix, (void))                                                   \
    X(void, PopMatrix, (void))                                                    \
    X(void, PushAttrib, (GLbitfield))                                             \
    X(void, PopAttrib, (void))                                                    \
    X(void, GetDoublev, (GLenum, GLdouble *))                                     \
    X(void, GetFloatv, (GLenum, GLfloat *))                                       \
    X(void, GetIntegerv, (GLenum, GLint *))                                       \
    X(void, GetBooleanv, (GLenum, GLboolean *))                                   \
    X(void, Viewport, (GLint, GLint, GLsizei, GLsizei))                           \
    X(void, Scissor, (GLint, GLint, GLsizei, GLsizei))                            \
    X(void, DepthFunc, (GLenum))                                                  \
    X(void, DepthMask, (GLboolean))                                               \
    X(void, BlendFunc, (GLenum, GLenum))                                          \
    X(void, LineWidth, (GLfloat))                                                 \
    X(void, LineStipple, (GLint, GLushort))                                       \
    X(void, PointSize, (GLfloat))                                                 \
    X(void, ShadeModel, (GLenum))                                                 \
    X(void, Lightfv, (GLenum, GLenum, const GLfloat *))                           \
    X(void, LightModelfv, (GLenum, const GLfloat *))                              \
    X(void, LightModeli, (GLenum, GLint))                                         \
    X(void, Materialfv, (GLenum, GLenum, const GLfloat *))                        \
    X(void, Fogi, (GLenum, GLint))                                                \
    X(void, Fogf, (GLenum, GLfloat))                                              \
    X(void, Fogfv, (GLenum, const GLfloat *))                                     \
    X(void, Hint, (GLenum, GLenum))                                               \
    X(void, Finish, (void))                                                       \
    X(void, Flush, (void))                                                        \
    X(GLenum, GetError, (void))                                                   \
    X(GLuint, GenLists, (GLsizei))                                                \
    X(void, NewList, (GLuint, GLenum))                                            \
    X(void, EndList, (void))                                                      \
    X(void, CallList, (GLuint))                                                   \
    X(void, DeleteLists, (GLuint, GLsizei))                                       \
    X(void, ReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid *)) \
    X(void, DrawPixels, (GLsizei, GLsizei, GLenum, GLenum, const GLvoid *))       \
    X(void, PixelStorei, (GLenum, GLint))                                         \
    X(void, PixelZoom, (GLfloat, GLfloat))                                        \
    X(void, Translated, (GLdouble, GLdouble, GLdouble))                           \
    X(void, Scaled, (GLdouble, GLdouble, GLdouble))                               \
    X(void, RasterPos2d, (GLdouble, GLdouble))                                    \
    X(void, RasterPos2i, (GLint, GLint))                                          \
    X(void, PolygonOffset, (GLfloat, GLfloat))                                    \
    X(void, PolygonMode, (GLenum, GLenum))                                        \
    X(void, GenTextures, (GLsizei, GLuint *))                                     \
    X(void, DeleteTextures, (GLsizei, const GLuint *))                            \
    X(void, BindTexture, (GLenum, GLuint))                                        \
    X(void, TexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const GLvoid *)) \
    X(void, TexSubImage2D, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const GLvoid *)) \
    X(void, TexParameteri, (GLenum, GLenum, GLint))                               \
    X(void, TexEnvi, (GLenum, GLenum, GLint))

namespace dmgl {

struct Functions {
#define DMGL_FIELD(ret, name, args) ret(*name) args = nullptr;
    DMGL_FUNCTIONS(DMGL_FIELD)
#undef DMGL_FIELD
};

/// The module's table; filled once before the first display of the module opens.
extern Functions gl;

/// Writes a debug message to the display's log file, or through the log when it names none or
/// the file does not open.
void debug_write(struct ::dm *dmp, const char *text);

/// Materials for lines under lighting: emission in the wire colour, the rest black, no blending.
void line_materials(struct ::gl_vars *v);

/// Puts the shared OpenGL operations into every drawing and state slot of a back-end's table
/// (and the variable table into its state); the window-system slots are left as they are.
void set_shared_operations(struct ::dm_impl *d);

/// Fills the table through `lookup` (a name such as "glBegin" to its address); false when an
/// entry point is missing, naming it in `missing`.
bool load_functions(void *(*lookup)(const char *), const char **missing);

}  // namespace dmgl

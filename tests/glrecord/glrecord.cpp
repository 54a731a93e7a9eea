// The recording GL library: the GL, GLU and GLEW entry points that the models
// and the scene call, each appending itself to one log with its argument bits
// while recording is on.

#include "tests/glrecord/glrecord.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <bit>
#include <ostream>
#include <utility>

namespace glrecord {
namespace {

// The log is built on first use, so a call made during another file's static initialisation still
// finds it. Calls hands out a reference to this same vector, so what a reader holds changes with
// the next recorded call or Clear.
std::vector<Call>& Log() {
  static std::vector<Call> log;
  return log;
}

bool recording = true;
std::uint32_t next_list_name = 1;

std::uint64_t Arg(GLuint v) { return v; }
// Sign extension: a GLint of -1 is logged as 0xffffffffffffffff, while a GLuint of 0xffffffff
// keeps its upper 32 bits zero. GLenum and GLbitfield take the GLuint overload, GLsizei this one.
std::uint64_t Arg(GLint v) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(v)); }
std::uint64_t Arg(GLfloat v) { return Bits(v); }
std::uint64_t Arg(GLdouble v) { return Bits(v); }

// The static type of each argument picks its Arg overload. These are built-in types, found only if
// declared before the template, so an overload for another type must stand above it.
template <class... A>
void Add(const char* name, A... args) {
  if (!recording) return;
  Log().push_back(Call{name, {Arg(args)...}});
}

// How many floats an array parameter of glMaterialfv / glLightfv holds.
std::size_t MaterialCount(GLenum pname) {
  switch (pname) {
    case GL_SHININESS: return 1;
    case GL_COLOR_INDEXES: return 3;
    default: return 4;  // ambient, diffuse, specular, emission, ambient and diffuse
  }
}

// The count must not exceed what the caller's array holds, since AddArray reads that many floats
// through the bare pointer.
std::size_t LightCount(GLenum pname) {
  switch (pname) {
    case GL_AMBIENT: case GL_DIFFUSE: case GL_SPECULAR: case GL_POSITION: return 4;
    case GL_SPOT_DIRECTION: return 3;
    default: return 1;  // spot exponent and cut-off, the three attenuations
  }
}

// The elements are copied at the call, so the caller may reuse its array afterwards. They follow
// the two enums: glMaterialfv with GL_SHININESS logs three arguments, face, pname and one value.
void AddArray(const char* name, GLenum a, GLenum b, const GLfloat* values, std::size_t n) {
  if (!recording) return;
  Call call{name, {a, b}};
  for (std::size_t i = 0; i < n; ++i) call.args.push_back(Bits(values[i]));
  Log().push_back(std::move(call));
}

}  // namespace

void PrintTo(const Call& call, std::ostream* os) {
  *os << call.name << "(" << std::hex;
  for (std::size_t i = 0; i < call.args.size(); ++i) *os << (i ? ", 0x" : "0x") << call.args[i];
  *os << std::dec << ")";
}

void PrintTo(const std::vector<Call>& calls, std::ostream* os) {
  *os << '"';
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // Writes a backslash and the letter n, not a line break, and only between calls; an empty
    // stream prints as a bare pair of quotes.
    if (i) *os << "\\n";
    PrintTo(calls[i], os);
  }
  *os << '"';
}

const std::vector<Call>& Calls() { return Log(); }
void Clear() { Log().clear(); }
void SetRecording(bool on) { recording = on; }
void Record(std::string_view name, std::initializer_list<std::uint64_t> args) {
  if (!recording) return;
  Log().push_back(Call{std::string(name), args});
}
void SetGenListsAnswer(std::uint32_t name) { next_list_name = name; }
// Comparing bits is stricter than comparing values: 0.0f gives 0 but -0.0f gives 0x80000000, so
// the two count as different arguments.
std::uint64_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }
std::uint64_t Bits(double d) { return std::bit_cast<std::uint64_t>(d); }

}  // namespace glrecord

using glrecord::Add;
using glrecord::AddArray;

extern "C" {

void glBegin(GLenum mode) { Add("glBegin", mode); }
void glEnd(void) { Add("glEnd"); }
void glMaterialf(GLenum face, GLenum pname, GLfloat param) { Add("glMaterialf", face, pname, param); }
void glMaterialfv(GLenum face, GLenum pname, const GLfloat* params) {
  AddArray("glMaterialfv", face, pname, params, glrecord::MaterialCount(pname));
}
void glTexCoord2f(GLfloat s, GLfloat t) { Add("glTexCoord2f", s, t); }
void glNormal3f(GLfloat nx, GLfloat ny, GLfloat nz) { Add("glNormal3f", nx, ny, nz); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { Add("glVertex3f", x, y, z); }

// Answers the name set by SetGenListsAnswer, then counts up from it.
GLuint glGenLists(GLsizei range) {
  Add("glGenLists", range);
  // Runs with recording off too, so names keep advancing. From the default 1, a range of 3 answers
  // 1 and the next call answers 4.
  const GLuint name = glrecord::next_list_name;
  glrecord::next_list_name = name + static_cast<GLuint>(range);
  return name;
}
// Nothing is compiled or held back: calls up to glEndList are logged in place, and glCallList logs
// only itself, not the list's contents.
void glNewList(GLuint list, GLenum mode) { Add("glNewList", list, mode); }
void glEndList(void) { Add("glEndList"); }
void glCallList(GLuint list) { Add("glCallList", list); }

void glPushMatrix(void) { Add("glPushMatrix"); }
void glPopMatrix(void) { Add("glPopMatrix"); }
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) { Add("glTranslatef", x, y, z); }
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) { Add("glRotatef", angle, x, y, z); }
void glMatrixMode(GLenum mode) { Add("glMatrixMode", mode); }
void glLoadIdentity(void) { Add("glLoadIdentity"); }
void glBindTexture(GLenum target, GLuint texture) { Add("glBindTexture", target, texture); }

void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) { Add("glClearColor", r, g, b, a); }
void glClear(GLbitfield mask) { Add("glClear", mask); }
void glShadeModel(GLenum mode) { Add("glShadeModel", mode); }
void glEnable(GLenum cap) { Add("glEnable", cap); }
void glLightfv(GLenum light, GLenum pname, const GLfloat* params) {
  AddArray("glLightfv", light, pname, params, glrecord::LightCount(pname));
}

// These stay doubles: a fovy of 45 is logged as 0x4046800000000000, not as the float pattern
// 0x42340000.
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble z_near, GLdouble z_far) {
  Add("gluPerspective", fovy, aspect, z_near, z_far);
}

// GLEW's loader (GLenum glewInit(void)); answers GLEW_OK.
unsigned int glewInit(void) {
  Add("glewInit");
  return 0;
}

}  // extern "C"

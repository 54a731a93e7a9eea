// The null GL library: every OpenGL, GLU and GLEW entry point that the models
// and the scene call, doing nothing, so that a benchmark times only their own
// work. glGenLists answers a usable name, so the boxes go through their list.
#include <GL/gl.h>
#include <GL/glu.h>

extern "C" {

void glBegin(GLenum) {}
void glEnd(void) {}
void glMaterialf(GLenum, GLenum, GLfloat) {}
void glMaterialfv(GLenum, GLenum, const GLfloat*) {}
void glTexCoord2f(GLfloat, GLfloat) {}
void glNormal3f(GLfloat, GLfloat, GLfloat) {}
void glVertex3f(GLfloat, GLfloat, GLfloat) {}

GLuint glGenLists(GLsizei) { return 1; }
void glNewList(GLuint, GLenum) {}
void glEndList(void) {}
void glCallList(GLuint) {}

void glPushMatrix(void) {}
void glPopMatrix(void) {}
void glTranslatef(GLfloat, GLfloat, GLfloat) {}
void glRotatef(GLfloat, GLfloat, GLfloat, GLfloat) {}
void glMatrixMode(GLenum) {}
void glLoadIdentity(void) {}
void glBindTexture(GLenum, GLuint) {}

void glClearColor(GLclampf, GLclampf, GLclampf, GLclampf) {}
void glClear(GLbitfield) {}
void glShadeModel(GLenum) {}
void glEnable(GLenum) {}
void glLightfv(GLenum, GLenum, const GLfloat*) {}

void gluPerspective(GLdouble, GLdouble, GLdouble, GLdouble) {}

// GLEW's loader (GLenum glewInit(void)); answers GLEW_OK.
unsigned int glewInit(void) { return 0; }

}  // extern "C"

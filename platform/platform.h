// The graphics-and-input layer: everything the models and the scene ask of the
// machine. Models and scene include this header and OpenGL, nothing of GLFW,
// X11 or libpng. Each operation says what it does and how it fails.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// ---- objects ------------------------------------------------------------

// Root of every class held in a TList. Adds nothing but a virtual destructor,
// so a list element can be asked for its class with dynamic_cast.
class Object {
 public:
  virtual ~Object() = default;
};

// ---- list ---------------------------------------------------------------

class TList;

// In-order traversal of a TList. Appending during a traversal is not supported.
class TListEnum {
 public:
  bool HasNext() const;   // true while an element remains
  Object* NextObject();   // the next element; must follow a HasNext() of true
 private:
  friend class TList;
  explicit TListEnum(const TList& list) : list_(&list) {}
  const TList* list_;
  std::size_t next_ = 0;
};

// Ordered list that owns its elements until the program ends.
class TList {
 public:
  void AddLast(Object* object);       // append; the list takes ownership
  TListEnum ObjectEnumerator() const; // traversal in insertion order
  std::size_t Count() const { return items_.size(); }
 private:
  friend class TListEnum;
  std::vector<std::unique_ptr<Object>> items_;
};

// ---- maths --------------------------------------------------------------

// Sine and cosine of an angle in degrees: the angle times 0.017453292519943295,
// with no reduction to a range.
double SinDeg(double degrees);
double CosDeg(double degrees);

// ---- display ------------------------------------------------------------

constexpr int GRAPHICS_BACKBUFFER = 2;
constexpr int GRAPHICS_DEPTHBUFFER = 8;

class TGraphicsDriver;  // the OpenGL driver; one per run
class TGraphics;        // the open display

TGraphicsDriver* GLGraphicsDriver();  // the OpenGL driver, made on first call
// Make `driver` current; `flags` become the default buffer request of Graphics.
void SetGraphicsDriver(TGraphicsDriver* driver, int flags);

// Open a fullscreen display (depth != 0) of width x height at `hertz`, with the
// default buffer flags added to `flags`, and make its OpenGL context current.
// Sets width x height at `depth` bits per pixel (32: 8 bits a channel) and
// `hertz` where the monitor offers it, else at the monitor's own rate, else
// ends with "GLGraphicsDriver failed to set display mode" (also whenever the
// window regains the focus and the mode is refused).
// Moves the pointer to the centre, switches key polling on, measures whether
// swaps keep `hertz` (at most one second) and registers EndGraphics to run
// when the program ends. No display at all is a fatal error.
TGraphics* Graphics(int width, int height, int depth, int hertz, int flags);

// Switch key polling off, close the display and restore the desktop mode.
// Safe to call more than once and when no display is open.
void EndGraphics();

// ---- input --------------------------------------------------------------

constexpr int KEY_ESCAPE = 27;

// Handle pending window-system events, then report whether `key` is held.
// Key-down sets the held state, key-up clears it, repeats change nothing, and
// losing or regaining the focus clears every held state. A window closed by
// the window system, SIGINT or SIGTERM end the program here as EndProgram.
int KeyDown(int key);

// ---- timing -------------------------------------------------------------

// Present the back buffer, paced to the display's rate: by vertical sync where
// the measurement in Graphics found it kept, otherwise by the millisecond clock.
void Flip(int sync = -1);

// ---- images and textures --------------------------------------------------

// A decoded image: width x height pixels, 8-bit RGBA, rows top to bottom.
struct TPixmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

// Read an image file; the reader is chosen by the file's contents. Gives
// nothing (null) when the file is not a regular file (never waiting on a FIFO),
// cannot be opened or decoded, claims more than its size can hold, or memory
// runs out; never crashes.
std::unique_ptr<TPixmap> LoadPixmap(const std::string& path);

// Why the last LoadPixmap that gave nothing failed ("" after a success).
const std::string& LastPixmapError();

// Upload `pixmap` as a new 2D texture (with every mipmap level when `mipmap`
// is non-zero) and return its name. A null pixmap, or memory running out while
// stretching or uploading, ends with "Attempt to access field or method of Null
// object"; no size accepted by OpenGL with "Unable to calculate tex size".
// Restores the binding and GL_UNPACK_ROW_LENGTH.
int GLTexFromPixmap(const TPixmap* pixmap, int mipmap);
inline int GLTexFromPixmap(const std::unique_ptr<TPixmap>& pixmap, int mipmap) {
  return GLTexFromPixmap(pixmap.get(), mipmap);
}

// ---- program ----------------------------------------------------------------

// Run the end handlers (EndGraphics among them), then exit with code 0.
[[noreturn]] void EndProgram();

// The fatal run-time error: `message` (and `detail` on the next line, when not
// empty) on standard error, the end handlers run, exit code 1.
[[noreturn]] void RuntimeError(const std::string& message, const std::string& detail = "");

// The program's module body, defined by the program. The runtime's entry
// (platform/entry.cpp) makes the executable's folder the working directory,
// arranges for SIGINT and SIGTERM to end the program cleanly, then runs it.
void cubefield2();

// Start-up, from process start to the first presented frame, split into its
// phases. The harness runs itself as a child several times; each child runs
// the module body's steps in order (the list and sphere, the driver, Graphics,
// glewInit, the real Init, the loop's first KeyDown and Display) and reads the
// clock between them. The link wraps three calls to see inside Graphics and
// Init without touching them: glfwSwapBuffers (the rate measurement's swaps
// begin once the display is open), LoadPixmap (decode) and GLTexFromPixmap
// (upload).
//   startup_bench [RUNS]   (default 10; prints the median, min and max of each phase)
#include <GL/glew.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "platform/program_internal.h"
#include "scene/cubefield2.h"

// The wrapped calls: the link sends the program's calls to __wrap_NAME, and
// __real_NAME reaches the original.
extern "C" void __real_glfwSwapBuffers(GLFWwindow* window);
std::unique_ptr<TPixmap> RealLoadPixmap(const std::string& path) asm(
    "__real__Z10LoadPixmapRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");
int RealGLTexFromPixmap(const TPixmap* pixmap, int mipmap) asm("__real__Z15GLTexFromPixmapPK7TPixmapi");

namespace {

bool in_graphics = false;
int measure_swaps = 0;
double first_swap_ms = 0;     // the display is open: the rate measurement begins
double first_load_ms = 0;     // Init has set the state and built the field
double decode_ms = 0, upload_ms = 0;
double last_upload_end_ms = 0;

enum Phase { kPreMain, kOpen, kMeasure, kGlew, kField, kDecode, kUpload, kInitRest, kFirstFrame, kTotal, kPhases };
const char* const kPhaseNames[kPhases] = {
    "process start to main (exec, dynamic linking)",
    "display open (Graphics up to its first swap)",
    "rate measurement (Graphics' timed swaps)",
    "glewInit",
    "field set-up (Init: GL state, display list, 814 boxes)",
    "texture decode (LoadPixmap x 2)",
    "texture upload (GLTexFromPixmap x 2, mipmaps)",
    "rest of Init",
    "first frame (KeyDown, Display, Flip)",
    "total: process start to first presented frame",
};

// One start-up, timed from `start_ms` (read by the parent just before the fork).
[[noreturn]] void RunChild(double start_ms) {
  double t[kPhases] = {};
  const double main_ms = bench::NowMs();
  platform::ChangeToExecutableFolder();

  list1 = new TList;
  light = Test2::Create();
  const double open_ms = bench::NowMs();
  SetGraphicsDriver(GLGraphicsDriver(), GRAPHICS_BACKBUFFER | GRAPHICS_DEPTHBUFFER);
  in_graphics = true;
  Graphics(WINW, WINH, 32, 60, 0);
  in_graphics = false;
  const double graphics_ms = bench::NowMs();
  glewInit();
  const double glew_ms = bench::NowMs();
  Init();
  const double init_ms = bench::NowMs();
  KeyDown(KEY_ESCAPE);
  Display();
  const double presented_ms = bench::NowMs();

  t[kPreMain] = main_ms - start_ms;
  t[kOpen] = first_swap_ms - open_ms;
  t[kMeasure] = graphics_ms - first_swap_ms;
  t[kGlew] = glew_ms - graphics_ms;
  t[kField] = first_load_ms - glew_ms;
  t[kDecode] = decode_ms;
  t[kUpload] = upload_ms;
  t[kInitRest] = init_ms - last_upload_end_ms;
  t[kFirstFrame] = presented_ms - init_ms;
  t[kTotal] = presented_ms - start_ms;
  for (double v : t) std::printf("%.3f ", v);
  std::printf("%d\n", measure_swaps);
  std::fflush(stdout);
  EndProgram();
}

}  // namespace

extern "C" void __wrap_glfwSwapBuffers(GLFWwindow* window) {
  if (in_graphics && measure_swaps++ == 0) first_swap_ms = bench::NowMs();
  __real_glfwSwapBuffers(window);
}

std::unique_ptr<TPixmap> WrapLoadPixmap(const std::string& path) asm(
    "__wrap__Z10LoadPixmapRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");
std::unique_ptr<TPixmap> WrapLoadPixmap(const std::string& path) {
  const double start = bench::NowMs();
  if (first_load_ms == 0) first_load_ms = start;
  auto pixmap = RealLoadPixmap(path);
  decode_ms += bench::NowMs() - start;
  return pixmap;
}

int WrapGLTexFromPixmap(const TPixmap* pixmap, int mipmap) asm("__wrap__Z15GLTexFromPixmapPK7TPixmapi");
int WrapGLTexFromPixmap(const TPixmap* pixmap, int mipmap) {
  const double start = bench::NowMs();
  const int name = RealGLTexFromPixmap(pixmap, mipmap);
  last_upload_end_ms = bench::NowMs();
  upload_ms += last_upload_end_ms - start;
  return name;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) RunChild(std::atof(argv[2]));
  const int runs = argc > 1 ? std::atoi(argv[1]) : 10;

  std::vector<std::vector<double>> phases(kPhases);
  std::vector<double> swaps;
  for (int run = 0; run < runs; ++run) {
    int out[2];
    if (pipe(out) != 0) return 1;
    char start_text[64];
    std::snprintf(start_text, sizeof start_text, "%.6f", bench::NowMs());
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execl("/proc/self/exe", "startup_bench", "--child", start_text, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char buffer[512];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) line.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    double v[kPhases + 1];
    const char* p = line.c_str();
    int got = 0;
    for (char* end = nullptr; got <= kPhases; ++got, p = end) {
      v[got] = std::strtod(p, &end);
      if (end == p) break;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got != kPhases + 1) {
      std::fprintf(stderr, "startup_bench: run %d failed (status %d): %s\n", run, status, line.c_str());
      return 1;
    }
    for (int i = 0; i < kPhases; ++i) phases[i].push_back(v[i]);
    swaps.push_back(v[kPhases]);
  }

  std::printf("%-56s %9s %9s %9s\n", "phase (ms)", "median", "min", "max");
  for (int i = 0; i < kPhases; ++i) {
    const stats::Summary s = stats::Summarise(phases[i]);
    std::printf("%-56s %9.2f %9.2f %9.2f\n", kPhaseNames[i], s.median, s.min, s.max);
  }
  const stats::Summary s = stats::Summarise(swaps);
  std::printf("rate measurement swaps: median %.0f (min %.0f, max %.0f) over %d runs\n", s.median,
              s.min, s.max, runs);
  return 0;
}

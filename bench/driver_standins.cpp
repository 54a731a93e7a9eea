// The display opening and key polling that the scene's module body names, for
// harnesses that open their own window and run Init and Display themselves.
// None of them is called by those harnesses.
#include "platform/platform.h"

class TGraphicsDriver {};
class TGraphics {};

TGraphicsDriver* GLGraphicsDriver() {
  static TGraphicsDriver driver;
  return &driver;
}

void SetGraphicsDriver(TGraphicsDriver*, int) {}

TGraphics* Graphics(int, int, int, int, int) {
  static TGraphics graphics;
  return &graphics;
}

int KeyDown(int) { return 1; }

// screenshot OUT.png [WIDTH HEIGHT]: grab the root window of $DISPLAY and write
// it as an 8-bit RGB PNG. With WIDTH and HEIGHT only the top-left WIDTH x HEIGHT
// is kept: a mode switch changes the output's area, not the screen's size.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "screenshot: %s\n", message.c_str());
  return 1;
}

// The position of a channel mask's lowest bit and its number of bits.
void MaskShift(unsigned long mask, int* shift, int* bits) {
  *shift = 0;
  *bits = 0;
  if (mask == 0) return;
  while (!(mask & 1)) { mask >>= 1; ++*shift; }
  while (mask & 1) { mask >>= 1; ++*bits; }
}

std::uint8_t Channel(unsigned long pixel, int shift, int bits) {
  if (bits == 0) return 0;
  unsigned long v = (pixel >> shift) & ((1ul << bits) - 1);
  return static_cast<std::uint8_t>(v * 255 / ((1ul << bits) - 1));
}

// Plain data only between setjmp and the writes: libpng reports errors by longjmp.
bool WritePng(const char* path, int width, int height, const std::vector<std::uint8_t>& rgb) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgb.data() + static_cast<std::size_t>(y) * width * 3));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) return Fail("usage: screenshot OUT.png [WIDTH HEIGHT]");
  Display* display = XOpenDisplay(nullptr);
  if (!display) return Fail("cannot open display");
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  int width = attributes.width;
  int height = attributes.height;
  if (argc == 4) {
    int w = std::atoi(argv[2]);
    int h = std::atoi(argv[3]);
    if (w <= 0 || h <= 0 || w > width || h > height)
      return Fail("size must lie within the screen's " + std::to_string(width) + "x" +
                  std::to_string(height));
    width = w;
    height = h;
  }
  XImage* image = XGetImage(display, root, 0, 0, width, height, AllPlanes, ZPixmap);
  if (!image) return Fail("XGetImage failed");
  int rs, rb, gs, gb, bs, bb;
  MaskShift(image->red_mask, &rs, &rb);
  MaskShift(image->green_mask, &gs, &gb);
  MaskShift(image->blue_mask, &bs, &bb);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  std::uint8_t* out = rgb.data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      *out++ = Channel(pixel, rs, rb);
      *out++ = Channel(pixel, gs, gb);
      *out++ = Channel(pixel, bs, bb);
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  if (!WritePng(argv[1], width, height, rgb)) return Fail(std::string("cannot write ") + argv[1]);
  return 0;
}

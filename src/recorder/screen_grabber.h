// Reads an area of the X screen in physical pixels, with the pointer drawn
// in when asked. Uses the shared-memory extension where the server has it
// (one copy through memory the server writes directly) and a plain image
// request otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One grabbed picture: 4 bytes a pixel in blue, green, red, pad order, rows
// top to bottom, no row padding.
struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// The pointer as the server shows it: its position on the screen, its
// hot spot and its picture (premultiplied alpha, red, green, blue a pixel
// in one 32-bit value, as the fixes extension hands it out).
struct PointerImage {
  int x = 0, y = 0;        // pointer position
  int hotX = 0, hotY = 0;  // where in the picture the position lies
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
};

// The area to read, in physical screen pixels.
struct GrabArea {
  int x = 0, y = 0;
  int width = 0, height = 0;
};

class ScreenGrabber {
public:
  // Opens its own connection to the display named by DISPLAY.
  ScreenGrabber();
  ~ScreenGrabber();
  ScreenGrabber(const ScreenGrabber&) = delete;
  ScreenGrabber& operator=(const ScreenGrabber&) = delete;

  // False when no X server could be reached; error() says why.
  bool ok() const;
  const std::string& error() const;
  bool usesSharedMemory() const;
  int screenWidth() const;
  int screenHeight() const;

  // Reads `area` into `image` (resized to the area). Parts of the area off
  // the screen come out black. The pointer is drawn in when `withPointer` and
  // its position lies inside the area, edges included. False when the server
  // refused the picture (the image is then black).
  bool grabFrame(const GrabArea& area, bool withPointer, ScreenImage& image);

  // The current pointer, or false when the server cannot tell.
  bool pointerImage(PointerImage& pointer);

private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

// The pointer lies inside the area, its right and bottom edges included.
bool pointerInsideArea(int pointerX, int pointerY, const GrabArea& area);

// Draws the pointer's picture over `image`, whose top-left corner lies at
// (originX, originY) on the screen; the hot spot goes on the pointer's
// position. Parts outside the image are cut off.
void drawPointer(const PointerImage& pointer, int originX, int originY, ScreenImage& image);

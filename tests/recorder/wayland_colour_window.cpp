// A native Wayland window for the portal recording test: grey, with the
// recorder's frame pattern drawn around an area at a given place, and that
// area filled with one colour after another on a timer. SIGUSR1 moves the
// area (and its frame) by (DX, DY), as a recorder window moved by the user;
// SIGUSR2 hides the frame, and shows it again the next time. With
// "maximised" it asks to fill the screen (a floating desktop places it where
// it likes otherwise); it prints "drawn" once its first picture is drawn.
//   wayland_colour_window X Y WIDTH HEIGHT PERIOD_MS DX DY [maximised]
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "recorder/frame_marker.h"

namespace {

// 0xRRGGBB, the colours the test looks for.
const uint32_t Colours[] = {0xd02020, 0x2040e0, 0xe0c020, 0x20a0a0};

volatile std::sig_atomic_t moveAsked = 0;
void askMove(int) { moveAsked = 1; }
volatile std::sig_atomic_t toggleAsked = 0;
void askToggle(int) { toggleAsked = 1; }

class ColourWindow : public QWidget {
public:
  ColourWindow(GrabArea area, int periodMs, int moveX, int moveY) : area_(area) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    QTimer* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
      step_ = (step_ + 1) % 4;
      update();
    });
    timer->start(periodMs);
    QTimer* mover = new QTimer(this);
    connect(mover, &QTimer::timeout, this, [this, moveX, moveY] {
      if (toggleAsked) {
        toggleAsked = 0;
        ringShown_ = !ringShown_;
        update();
      }
      if (!moveAsked) return;
      moveAsked = 0;
      area_.x += moveX;
      area_.y += moveY;
      update();
    });
    mover->start(20);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    ScreenImage picture;
    picture.width = width();
    picture.height = height();
    picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height * 4, 90);
    for (size_t i = 3; i < picture.pixels.size(); i += 4) picture.pixels[i] = 255;
    const uint32_t colour = Colours[step_];
    for (int y = area_.y; y < area_.y + area_.height && y < picture.height; ++y)
      for (int x = area_.x; x < area_.x + area_.width && x < picture.width; ++x) {
        uint8_t* pixel = picture.pixels.data() + (static_cast<size_t>(y) * picture.width + x) * 4;
        pixel[0] = colour & 0xff;
        pixel[1] = (colour >> 8) & 0xff;
        pixel[2] = (colour >> 16) & 0xff;
      }
    if (ringShown_) drawFrameMarker(area_, 0, 0, picture);
    QImage image(picture.pixels.data(), picture.width, picture.height, QImage::Format_RGB32);
    QPainter(this).drawImage(0, 0, image);
    if (!drawn_) std::printf("drawn\n");
    std::fflush(stdout);
    drawn_ = true;
  }

private:
  GrabArea area_;
  int step_ = 0;
  bool ringShown_ = true;
  bool drawn_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 8) return 2;
  std::signal(SIGUSR1, askMove);
  std::signal(SIGUSR2, askToggle);
  const GrabArea area{std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])};
  ColourWindow window(area, std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]));
  window.resize(800, 600);
  if (argc > 8 && std::strcmp(argv[8], "maximised") == 0)
    window.showMaximized();
  else
    window.show();
  return app.exec();
}

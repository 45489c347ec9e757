/*
 * Shows the preview and serves two sides at once. The user-interface thread runs
 * showPreviewWindow's nested event loop, paints and handles the close, while playback calls the
 * PreviewScreen methods from its own thread. They share picture_ under pictureLock and the atomic
 * state_, which beginPreview resets, showPreviewWindow sets to Shown and closing sets to Closed.
 * Calls from playback that touch the widget are queued to the window's thread.
 */
#include "preview/preview_window.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <chrono>
#include <thread>

#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "preview/preview_data.h"
#include "preview/preview_geometry.h"

namespace {

const char* const PictureNotLoaded = "Call OleLoadPicture() Fail - status:%ld\n";
const char* const PictureErrorTitle = "Error";
// The status reported for bytes that decode to no picture.
constexpr long PictureNotLoadedStatus = -1;

constexpr double WorkAreaShare = 0.85;

}  // namespace

PreviewWindow::PreviewWindow(QWidget* owner) : QWidget(nullptr, Qt::Window), owner_(owner) {
  setWindowTitle(QString::fromUtf8(tx(PreviewWindowTitle)));
  setAttribute(Qt::WA_OpaquePaintEvent);  // the whole client area is painted each time
  setFocusPolicy(Qt::StrongFocus);
  if (owner_) setWindowIcon(owner_->windowIcon());
  placeOnScreen();
}

PreviewWindow::~PreviewWindow() = default;

// 85 % of the work area, centred on it.
void PreviewWindow::placeOnScreen() {
  QScreen* screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const int width = static_cast<int>(area.width() * WorkAreaShare);
  const int height = static_cast<int>(area.height() * WorkAreaShare);
  resize(width, height);
  // Half of the space left over goes on each side: a 1920 x 1040 area gives a 1632 x 884 window,
  // offset by 144 and 78.
  move(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2);
}

void PreviewWindow::showPreviewWindow() {
  if (owner_ && owner_->windowHandle()) {
    // Forces the native window into being; before that windowHandle() may be null.
    winId();
    windowHandle()->setTransientParent(owner_->windowHandle());
  }
  showMaximized();
  const std::vector<unsigned char>& blank = blankPreviewPicture();
  // Put in place before the state becomes Shown. Playback waits for that state, so the blank
  // cannot replace its first frame.
  showPreviewPicture(blank.data(), blank.size());
  update();
  activateWindow();
  setFocus();
  // A call while the window is already open only brings it forward with the blank picture; it must
  // not start a second loop.
  if (previewOpen_) return;

  QEventLoop loop;
  // Lets closeEvent find the loop and end it.
  previewOpen_ = &loop;
  state_ = PreviewWindowState::Shown;
  raise();
  if (owner_) owner_->setEnabled(false);
  loop.exec();
  previewOpen_ = nullptr;
  // Also when the program's end left the loop without a close.
  state_ = PreviewWindowState::Closed;

  if (owner_) {
    owner_->raise();
    owner_->setEnabled(true);
  }
  // After a normal close the window is already hidden; this covers a loop that ended in another
  // way.
  hide();
}

bool PreviewWindow::showPreviewPicture(const unsigned char* bytes, size_t size) {
  // Decoded outside the lock, so painting never waits for a decoder.
  QImage picture;
  const bool loaded =
      bytes && size > 0 && picture.loadFromData(bytes, static_cast<int>(size), "JPEG");
  {
    std::lock_guard lock(pictureLock);
    // A failed decode also drops the previous picture, leaving plain white to paint.
    picture_ = loaded ? picture : QImage();
  }
  if (!loaded) {
    showMessage(format(PictureNotLoaded, PictureNotLoadedStatus), PictureErrorTitle,
                MessageIcon::Error);
    // Queued because the caller may be the playback thread, and widgets may be touched only on the
    // user-interface thread.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    return false;
  }
  QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
  return true;
}

void PreviewWindow::setPlaybackEndedHandler(std::function<void()> handler) {
  playbackEndedHandler_ = std::move(handler);
}

QImage PreviewWindow::currentPicture() const {
  std::lock_guard lock(pictureLock);
  // A deep copy, so the caller shares no pixel data with the window.
  return picture_.copy();
}

void PreviewWindow::beginPreview() { state_ = PreviewWindowState::NotYetShown; }

PreviewWindowState PreviewWindow::windowState() const { return state_.load(); }

void PreviewWindow::showPicture(const unsigned char* bytes, size_t size) {
  showPreviewPicture(bytes, size);
}

void PreviewWindow::sleepMilliseconds(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void PreviewWindow::playbackEnded() {
  // Called on the playback thread; queuing makes the handler run on the window's own thread.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (playbackEndedHandler_) playbackEndedHandler_();
      },
      Qt::QueuedConnection);
}

void PreviewWindow::paintEvent(QPaintEvent*) { paintPreview(); }

// White, the picture scaled down to fit, and its black frame, drawn into a
// buffer and copied to the window in one go.
void PreviewWindow::paintPreview() {
  QImage buffer(size(), QImage::Format_RGB32);
  buffer.fill(Qt::white);
  {
    // The inner scope ends the painter before the buffer is copied to the window. The lock is held
    // while drawing, so playback can swap the picture only between paints.
    QPainter painter(&buffer);
    std::lock_guard lock(pictureLock);
    if (!picture_.isNull()) {
      const PreviewPlacement place =
          previewPlacement(width(), height(), picture_.width(), picture_.height());
      if (place.width > 0 && place.height > 0) {
        // Width 0 is a cosmetic pen, one pixel wide at any scale.
        painter.setPen(QPen(Qt::black, 0));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel outline from (x - 1, y - 1) to (x + w, y + h) inclusive.
        painter.drawRect(place.x - 1, place.y - 1, place.width + 1, place.height + 1);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(place.x, place.y, place.width, place.height), picture_);
      }
    }
  }
  QPainter(this).drawImage(0, 0, buffer);
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
  {
    std::lock_guard lock(pictureLock);
    picture_ = QImage();
  }
  // Playback sees this before its next frame and stops.
  state_ = PreviewWindowState::Closed;
  // Makes loop.exec() in showPreviewWindow return, which enables the owner again.
  if (previewOpen_) previewOpen_->quit();
  event->accept();
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && isVisible()) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

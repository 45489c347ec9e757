/*
 * One repeating timer drives the whole notice: showNotice() starts it with the long wait, then
 * each fadeStep() lowers the opacity and restarts it at the short interval until the steps run
 * out.
 */
#include "recorder/caption_notice_window.h"

#include "common/translation.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {
// Opacity out of 255 at each of the nine steps, 50 ms apart.
constexpr int FadeSteps[] = {225, 195, 165, 135, 105, 75, 45, 15, 0};
constexpr int ShownMs = 2000;
constexpr int StepMs = 50;
}  // namespace

CaptionNoticeWindow::CaptionNoticeWindow()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      timer_(new QTimer(this)) {
  setFixedSize(293, 49);
  setAttribute(Qt::WA_ShowWithoutActivating);
  connect(timer_, &QTimer::timeout, this, &CaptionNoticeWindow::fadeStep);
}

void CaptionNoticeWindow::showNotice() {
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
  // A call in mid-fade starts over at full opacity with the full wait.
  step_ = 0;
  setWindowOpacity(1.0);
  show();
  raise();
  timer_->start(ShownMs);
}

void CaptionNoticeWindow::hideNotice() {
  // The timer repeats, so without this stop fadeStep() would keep firing on the hidden window.
  timer_->stop();
  hide();
}

void CaptionNoticeWindow::fadeStep() {
  // Opacity 0 is set about 2400 ms after showing; the next tick, at 2450 ms, ends here.
  if (step_ >= static_cast<int>(std::size(FadeSteps))) {
    hideNotice();
    return;
  }
  setWindowOpacity(FadeSteps[step_++] / 255.0);
  timer_->start(StepMs);
}

void CaptionNoticeWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(40, 40, 40));
  painter.setPen(QColor(255, 255, 255));
  QFont font = painter.font();
  font.setPixelSize(15);
  painter.setFont(font);
  painter.drawText(rect(), Qt::AlignCenter, tx("按 Esc 键退出无标题栏模式"));
}

#include "recorder/recorder_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include "common/services.h"
#include "common/text.h"
#include "platform/window_frame_qt.h"
#include "common/translation.h"
#include "recorder/caption_notice_window.h"
#include "recorder/capture_engine.h"
#include "recorder/capture_marker_window.h"
#include "recorder/display_session.h"
#include "recorder/frame_marker.h"
#include "recorder/recording_options_dialog.h"
#include "recorder/recording_save_dialog.h"

namespace {

QRect toQRect(const Rect& r) { return QRect(r.x, r.y, r.width, r.height); }

constexpr int SizeFieldWidth = 40;

QLineEdit* numberField(QWidget* parent, int maxLength) {
  auto* field = new QLineEdit(parent);
  field->setMaxLength(maxLength);
  field->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
  return field;
}

// The settings icon: a small cog drawn at 16 x 16.
QPixmap cogPixmap() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(70, 70, 70), 2.2));
  for (int i = 0; i < 8; ++i) {
    painter.save();
    painter.translate(8, 8);
    painter.rotate(i * 45);
    painter.drawLine(QPointF(0, 4.5), QPointF(0, 7.2));
    painter.restore();
  }
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(QPointF(8, 8), 4.2, 4.2);
  painter.drawEllipse(QPointF(8, 8), 1.3, 1.3);
  return pixmap;
}

}  // namespace

RecorderWindow::RecorderWindow(RecorderHost& host)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), host_(host),
      seeThrough_(isWaylandSession(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"))),
      notice_(std::make_unique<CaptionNoticeWindow>()) {
  // A Wayland compositor (and XWayland under it) draws a shaped-out part of
  // a window black: there the area is left transparent in the window's own
  // picture instead, and the window draws the ring the stream is searched
  // for around it.
  if (seeThrough_) setAttribute(Qt::WA_TranslucentBackground);
  setWindowTitle(tx("Pelorin屏幕录制工具"));
  setObjectName(RecorderWindowObjectName);
  setWindowIcon(host.editorWindow().windowIcon());
  setAttribute(Qt::WA_QuitOnClose, false);
  setFocusPolicy(Qt::StrongFocus);
  options_ = loadRecordingOptions();
  tool_ = new QWidget(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  tool_->setFixedSize(ToolWindowWidth, ToolWindowHeight);
  tool_->setAutoFillBackground(true);
  tool_->installEventFilter(this);
  buildBar();
  sizeClient(FirstClientWidth, FirstClientHeight);
  applyLayout();
}

RecorderWindow::~RecorderWindow() {
  state_ = Recording_Stopping;
  if (captureThread_.joinable()) captureThread_.join();
  keys_.stop();
  shortcuts_.stop();
}

void RecorderWindow::buildBar() {
  bar_ = new QWidget(this);
  bar_->setAutoFillBackground(true);
  bar_->setGeometry(0, 0, 440, BarHeight);
  settings_ = new QLabel(bar_);
  settings_->setGeometry(4, 5, 16, 16);
  settings_->setPixmap(cogPixmap());
  settings_->setToolTip(tx("设置"));
  settings_->setCursor(Qt::PointingHandCursor);
  settings_->installEventFilter(this);
  (new QLabel(tx("每秒帧数："), bar_))->setGeometry(25, 7, 61, 19);
  rate_ = numberField(bar_, 2);
  rate_->setGeometry(85, 4, 26, 19);
  rate_->setText("10");
  // The arrows run the other way round: up lowers the rate.
  rateUp_ = new QToolButton(bar_);
  rateUp_->setArrowType(Qt::UpArrow);
  rateUp_->setGeometry(111, 4, 12, 10);
  rateDown_ = new QToolButton(bar_);
  rateDown_->setArrowType(Qt::DownArrow);
  rateDown_->setGeometry(111, 14, 12, 9);
  for (QToolButton* arrow : {rateUp_, rateDown_}) arrow->setFocusPolicy(Qt::NoFocus);
  connect(rateUp_, &QToolButton::clicked, this, [this] { stepRate(-1); });
  connect(rateDown_, &QToolButton::clicked, this, [this] { stepRate(+1); });
  // The size fields are wider than the rate field's neighbours would leave
  // them, so that four digits ("1280") show in full inside the frame.
  (new QLabel(tx("尺寸："), bar_))->setGeometry(128, 7, 37, 19);
  width_ = numberField(bar_, 4);
  width_->setGeometry(164, 4, SizeFieldWidth, 19);
  (new QLabel("x", bar_))->setGeometry(164 + SizeFieldWidth + 2, 7, 8, 19);
  height_ = numberField(bar_, 4);
  height_->setGeometry(164 + SizeFieldWidth + 10, 4, SizeFieldWidth, 19);
  elapsed_ = new QLabel(bar_);
  elapsed_->setAlignment(Qt::AlignCenter);
  elapsed_->lower();  // its empty left edge lies under the height field's end
  record_ = new QPushButton(tx("录制(F8)"), bar_);
  stop_ = new QPushButton(tx("停止(F9)"), bar_);
  stop_->setEnabled(false);
  for (QLineEdit* field : {rate_, width_, height_}) field->installEventFilter(this);
  connect(record_, &QPushButton::clicked, this, &RecorderWindow::startRecording);
  connect(stop_, &QPushButton::clicked, this, &RecorderWindow::stopRecording);
}

QRect RecorderWindow::screenRect() const {
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  return s ? s->geometry() : QRect(0, 0, 1280, 1024);
}

QRect RecorderWindow::workArea() const {
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : screenRect();
}

Rect RecorderWindow::clientOnScreen() const {
  const QRect client = geometry();
  return {client.x(), client.y(), client.width(), client.height()};
}

void RecorderWindow::measureScaling() {
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect logical = s->geometry();
  const qreal ratio = s->devicePixelRatio();
  scaling_ = ::measureScaling(static_cast<int>(logical.width() * ratio),
                              static_cast<int>(logical.height() * ratio), logical.width(),
                              logical.height());
}

CaptureArea RecorderWindow::captureAreaNow() const {
  const QPoint origin = mapToGlobal(QPoint(0, 0));
  if (seeThrough_) {
    // Only the size counts: the place is found on the desktop's stream.
    const Rect area = ringedCaptureArea(width(), height(), MarkerThickness);
    return {origin.x() + area.x, origin.y() + area.y, area.width, area.height};
  }
  return captureArea(origin.x(), origin.y(), width(), height(), scaling_);
}

// Sizes the client. A see-through recorder asks for one fixed size, so that
// a tiling compositor floats it rather than tiling it over the screen.
void RecorderWindow::sizeClient(int clientWidth, int clientHeight) {
  if (seeThrough_) {
    setFixedSize(clientWidth, clientHeight);
    return;
  }
  resize(clientWidth, clientHeight);
}

void RecorderWindow::allowSizes() {
  if (seeThrough_) {
    setFixedSize(size());
    return;
  }
  setMinimumSize(MinCaptureWidth, minimumClientHeight(layout_.toolWindowShown));
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

// ---- Opening and closing -------------------------------------------------

void RecorderWindow::openRecorder() {
  measureScaling();
  if (isMaximized()) {
    if (captionLess_) leaveCaptionLessMode();
    showNormal();
  }
  if (geometry().size() == QSize(FirstClientWidth, FirstClientHeight)) {
    const QRect screenArea = screenRect();
    move(screenArea.center() - QPoint(FirstClientWidth / 2, FirstClientHeight / 2));
  }
  width_->setEnabled(!scaling_.on);
  height_->setEnabled(!scaling_.on);
  GlobalKeys::Handlers handlers;
  handlers.takeF8 = [this] { return f8Allowed_.load(); };
  handlers.f8 = [this] { QMetaObject::invokeMethod(this, [this] { pressF8(); }, Qt::QueuedConnection); };
  handlers.f9 = [this] {
    QMetaObject::invokeMethod(this, [this] { stopRecording(); }, Qt::QueuedConnection);
  };
  // A window drawn by Wayland itself gets the keys only while it has the
  // focus: the X11 grab, where XWayland offers one, adds nothing for it.
  // The desktop portal's global shortcuts, where it has them, reach us
  // whichever window has the focus.
  const bool nativeWayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
  const bool portalKeys = seeThrough_ && (shortcuts_.running() || startPortalKeys(nativeWayland));
  if (!keys_.start(handlers) && !nativeWayland && !portalKeys) {
    showMessage(tx(recorder_texts::HotkeyFailed), tx(tx(titles::Notice)), MessageIcon::Warning);
    endProgram(0);
  }
  if (open_) return;
  if (nativeWayland && !portalKeys) showKeysNotice();
  open_ = true;
  updateF8();
  show();
  raise();
  activateWindow();
  applyLayout();
  host_.editorWindow().setEnabled(false);
  host_.editorWindow().hide();
  QEventLoop loop;
  quitLoop_ = [&loop] { loop.quit(); };
  loop.exec();
  quitLoop_ = nullptr;
  host_.editorWindow().setEnabled(true);
  host_.editorWindow().show();
  host_.editorWindow().raise();
  hide();
}

// F8 and F9 bound through the desktop portal. A binding the portal refuses
// leaves the keys to the focused window, and the user is told so.
bool RecorderWindow::startPortalKeys(bool nativeWayland) {
  PortalShortcuts::Handlers handlers;
  handlers.activated = [this](const std::string& id) {
    QMetaObject::invokeMethod(this, [this, id] { portalKeyPressed(id); }, Qt::QueuedConnection);
  };
  handlers.bound = [this, nativeWayland](bool bound) {
    if (bound || !nativeWayland) return;
    QMetaObject::invokeMethod(this, [this] {
      if (open_) showKeysNotice();
    }, Qt::QueuedConnection);
  };
  return shortcuts_.start(recorderShortcuts(), handlers);
}

void RecorderWindow::portalKeyPressed(const std::string& id) {
  if (!open_) return;
  if (id == RecordShortcutId) pressF8();
  if (id == StopShortcutId) stopRecording();
}

void RecorderWindow::showKeysNotice() {
  if (keysNoticeShown_) return;
  keysNoticeShown_ = true;
  showMessage(tx(recorder_texts::KeysOnlyWithFocus), tx(titles::Notice), MessageIcon::Information);
}

// F8 presses the record button when a recording may start.
void RecorderWindow::pressF8() {
  if (!record_->isEnabled() || saveDialogOpen_) return;
  if (!isActiveWindow()) activateWindow();
  record_->click();
}

void RecorderWindow::closeRecorder() {
  tool_->hide();
  keys_.stop();
  shortcuts_.stop();  // the portal lets F8 and F9 go with the session
  f8Allowed_ = false;
  open_ = false;
  hide();
  if (quitLoop_) quitLoop_();
}

void RecorderWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (capturing_) return;  // closing is blocked while recording
  closeRecorder();
}

// ---- Layout ---------------------------------------------------------------

void RecorderWindow::resizeEvent(QResizeEvent*) {
  if (layoutGuard_) return;
  noteNormalPlace();
  if (isMaximized()) {
    width_->setEnabled(false);
    height_->setEnabled(false);
    if (!captionLess_ && !seeThrough_ && options_.recordHideCaptionWhenMaximized) enterCaptionLessMode();
  }
  applyLayout();
}

void RecorderWindow::applyLayout() {
  const LayoutStep step = layoutForSize(width(), height(), isMaximized(), layout_);
  const BarPlacement& placement = step.placement;
  placement_ = placement;
  if (step.heightChange != 0) {
    layoutGuard_ = true;
    sizeClient(width(), height() + step.heightChange);
    layoutGuard_ = false;
  }
  elapsed_->setGeometry(toQRect(placement.elapsed));
  record_->setGeometry(toQRect(placement.record));
  stop_->setGeometry(toQRect(placement.stop));
  if (placement.wide) {
    if (bar_->parentWidget() != this) bar_->setParent(this);
    if (step.hideToolWindow) tool_->hide();
    bar_->setGeometry(0, height() - BarHeight, width(), BarHeight);
  } else {
    if (bar_->parentWidget() != tool_) bar_->setParent(tool_);
    bar_->setGeometry(toQRect(placement.bar));
    if (isVisible()) {
      placeToolWindow();
      tool_->show();
    }
  }
  bar_->show();
  if (!capturing_) allowSizes();
  updateMask();
  showCaptureSize();
  QWidget* focus = QApplication::focusWidget();
  if (focus == width_ || focus == height_) remembered_ = static_cast<QLineEdit*>(focus)->text().toStdString();
}

void RecorderWindow::placeToolWindow() {
  const QRect frame = frameGeometry();
  tool_->move(frame.x(), frame.y() + frame.height() + 1);
}

// The capture area is cut out of the window: only the bar (when inside) is
// left, so clicks and the picture go through to the windows underneath.
void RecorderWindow::updateMask() {
  if (seeThrough_) {
    // The window is see-through there already; the mask only lets clicks
    // through to the window under the area.
    const Rect area = ringedCaptureArea(width(), height(), MarkerThickness);
    setMask(QRegion(rect()) - QRegion(toQRect(area)));
    return;
  }
  if (isWideLayout(width()))
    setMask(QRegion(0, height() - BarHeight, width(), BarHeight));
  else
    // An empty region would mean "no mask"; one outside the window leaves
    // nothing of it.
    setMask(QRegion(-2, -2, 1, 1));
}

void RecorderWindow::showCaptureSize() {
  if (seeThrough_) {
    const Rect area = ringedCaptureArea(width(), height(), MarkerThickness);
    width_->setText(QString::number(area.width));
    height_->setText(QString::number(area.height));
    return;
  }
  const QPoint origin = mapToGlobal(QPoint(0, 0));
  const QRect screenArea = screenRect();
  const int shownWidth = shownSize(width(), origin.x() > screenArea.left(), scaling_.sx, scaling_.on);
  const int shownHeight = shownSize(captureHeight(width(), height()), origin.y() > screenArea.top(),
                                    scaling_.sy, scaling_.on);
  width_->setText(QString::number(shownWidth));
  height_->setText(QString::number(shownHeight));
}

void RecorderWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (seeThrough_) {
    paintSeeThrough(painter);
    return;
  }
  painter.fillRect(rect(), QColor(255, 0, 0));
  if (isWideLayout(width()))
    painter.fillRect(0, height() - BarHeight, width(), BarHeight, palette().button());
}

// Nothing in the area, the ring around it, the bar's background below.
void RecorderWindow::paintSeeThrough(QPainter& painter) {
  ScreenImage picture;
  picture.width = width();
  picture.height = height();
  picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height * 4, 0);
  const Rect area = ringedCaptureArea(width(), height(), MarkerThickness);
  drawFrameMarker({area.x, area.y, area.width, area.height}, 0, 0, picture);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(0, 0, QImage(picture.pixels.data(), picture.width, picture.height,
                                 QImage::Format_ARGB32));
  if (isWideLayout(width()))
    painter.fillRect(0, height() - BarHeight, width(), BarHeight, palette().button());
}

void RecorderWindow::moveEvent(QMoveEvent*) {
  if (capturing_) {
    if (pos() != capturePosition_) move(capturePosition_);  // no moving while recording
    return;
  }
  if (!isMaximized() && isVisible()) {
    const QRect screenArea = screenRect();
    const Rect client = clientOnScreen();
    const Rect placed = constrainMove(client, layout_.toolWindowShown, screenArea.right() + 1,
                                      screenArea.bottom() + 1);
    if (!(placed == client)) {
      setGeometry(toQRect(placed));
      return;
    }
  }
  noteNormalPlace();
  if (layout_.toolWindowShown) placeToolWindow();
  showCaptureSize();
}

void RecorderWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    if (capturing_ && windowState() != Qt::WindowNoState) {
      setWindowState(Qt::WindowNoState);  // minimise and maximise are blocked while recording
      return;
    }
    if (windowState() == Qt::WindowNoState) {
      width_->setEnabled(!scaling_.on);
      height_->setEnabled(!scaling_.on);
    } else if ((windowState() & Qt::WindowMaximized) && !captionLess_ && !seeThrough_ &&
               options_.recordHideCaptionWhenMaximized) {
      placeBeforeMaximise_ = normalPlace();
      width_->setEnabled(false);
      height_->setEnabled(false);
      // After the state change has been handled: the mode changes the flags.
      QMetaObject::invokeMethod(this, [this] {
        if (isMaximized() && !captionLess_) enterCaptionLessMode();
      }, Qt::QueuedConnection);
    }
  }
  QWidget::changeEvent(event);
}

void RecorderWindow::enterCaptionLessMode() {
  captionLess_ = true;
  notice_->showNotice();
  const QRect area = workArea();
  layoutGuard_ = true;
  setWindowFlag(Qt::FramelessWindowHint, true);
  setGeometry(area.x(), area.y(), area.width(), area.height() + BarHeight);
  show();
  layoutGuard_ = false;
  applyLayout();
}

// Back to the size and place the window had before it was maximised.
void RecorderWindow::leaveCaptionLessMode() {
  notice_->hideNotice();
  captionLess_ = false;
  setWindowFlag(Qt::FramelessWindowHint, false);
  setWindowState(Qt::WindowNoState);
  if (placeBeforeMaximise_.isValid()) setGeometry(placeBeforeMaximise_);
  show();
}

// The window's own size and place while it is neither maximised nor
// caption-less: what Esc goes back to.
QRect RecorderWindow::normalPlace() const {
  return lastNormalPlace_.isValid() ? lastNormalPlace_ : normalGeometry();
}

void RecorderWindow::noteNormalPlace() {
  if (!captionLess_ && !capturing_ && !layoutGuard_ && windowState() == Qt::WindowNoState && isVisible())
    lastNormalPlace_ = geometry();
}

// ---- Keys -----------------------------------------------------------------

// During a recording the window keeps its frame and place: the caption
// would come into the area.
void RecorderWindow::handleEscape() {
  if (captionLess_ && !capturing_) leaveCaptionLessMode();
}

bool RecorderWindow::handleArrow(int key, bool ctrl) {
  if (isMaximized() || captionLess_ || capturing_) return true;
  ArrowKey arrow;
  switch (key) {
    case Qt::Key_Left: arrow = ArrowKey::Left; break;
    case Qt::Key_Up: arrow = ArrowKey::Up; break;
    case Qt::Key_Right: arrow = ArrowKey::Right; break;
    case Qt::Key_Down: arrow = ArrowKey::Down; break;
    default: return false;
  }
  const QRect screenArea = screenRect();
  const std::optional<Rect> next = arrowKeyStep(arrow, ctrl, clientOnScreen(),
                                                layout_.toolWindowShown, screenArea.right() + 1,
                                                screenArea.bottom() + 1);
  if (next) setGeometry(toQRect(*next));
  return true;
}

// F8 and F9 reach the window itself where the desktop hands keys only to
// the window with the focus (Wayland).
bool RecorderWindow::handleRecordKey(int key) {
  if (key == Qt::Key_F8) {
    if (record_->isEnabled() && !saveDialogOpen_ && !capturing_) record_->click();
    return true;
  }
  if (key == Qt::Key_F9) {
    stopRecording();
    return true;
  }
  return false;
}

void RecorderWindow::keyPressEvent(QKeyEvent* event) {
  if (handleRecordKey(event->key())) return;
  if (event->key() == Qt::Key_Escape) {
    handleEscape();
    return;
  }
  if (handleArrow(event->key(), event->modifiers() & Qt::ControlModifier)) return;
  QWidget::keyPressEvent(event);
}

bool RecorderWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == settings_ && event->type() == QEvent::MouseButtonPress) {
    if (!capturing_) {
      if (!optionsDialog_) optionsDialog_ = new RecordingOptionsDialog(this);
      optionsDialog_->open(options_);
    }
    return true;
  }
  if (watched == tool_ && event->type() == QEvent::KeyPress &&
      handleRecordKey(static_cast<QKeyEvent*>(event)->key()))
    return true;
  auto* field = qobject_cast<QLineEdit*>(watched);
  if (!field) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::FocusIn) fieldFocusIn(field);
  if (event->type() == QEvent::FocusOut) fieldFocusOut(field);
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && field != rate_) {
      commitSize(field, true);
      return true;
    }
    if (key->key() == Qt::Key_Tab) {
      QLineEdit* next = field == rate_ ? width_ : field == width_ ? height_ : rate_;
      if (!next->isEnabled()) next = rate_;
      next->setFocus(Qt::TabFocusReason);
      next->selectAll();
      return true;
    }
    // In the rate field the Up and Down keys work as its arrows do.
    if (field == rate_ && !(key->modifiers() & Qt::ControlModifier) &&
        (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
      stepRate(key->key() == Qt::Key_Up ? -1 : +1);
      return true;
    }
    if ((key->modifiers() & Qt::ControlModifier) &&
        (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right || key->key() == Qt::Key_Up ||
         key->key() == Qt::Key_Down))
      return handleArrow(key->key(), true);
  }
  return QWidget::eventFilter(watched, event);
}

void RecorderWindow::fieldFocusIn(QLineEdit* field) {
  remembered_ = field->text().left(7).toStdString();
}

void RecorderWindow::fieldFocusOut(QLineEdit* field) {
  if (field == rate_) {
    rate_->setText(QString::fromStdString(committedRateText(rate_->text().toStdString(), remembered_)));
    return;
  }
  commitSize(field, false);
}

void RecorderWindow::commitSize(QLineEdit* field, bool fromEnter) {
  if (scaling_.on) return;
  const bool isWidth = field == width_;
  const QRect frame = frameGeometry();
  const QRect client = geometry();
  const QRect area = workArea();
  const int border = client.x() - frame.x();
  const int limit = isWidth ? area.right() + 1 - frame.x() - border
                            : area.bottom() + 1 - frame.y() - (client.y() - frame.y());
  const SizeCommit commit =
      commitSizeText(field->text().toStdString(), remembered_, isWidth ? MinCaptureWidth : MinCaptureHeight, limit);
  field->setText(QString::fromStdString(commit.text));
  if (!commit.resize) return;
  remembered_ = commit.text;
  const int barRows = isWideLayout(width()) ? BarHeight : 0;
  int newWidth = isWidth ? commit.value : width_->text().toInt();
  int newHeight = (isWidth ? height_->text().toInt() : commit.value) + barRows;
  if (seeThrough_) {
    newWidth = clientWidthForRingedArea(newWidth, MarkerThickness);
    newHeight = clientHeightForRingedArea(newWidth, newHeight - barRows, MarkerThickness);
  }
  sizeClient(newWidth, newHeight);
  if (fromEnter) {
    field->setFocus();
    field->end(false);
  }
}

void RecorderWindow::stepRate(int change) {
  const int rate = std::clamp(rateFromText(rate_->text().toStdString()) + change, 1, MaxRate);
  rate_->setText(QString::number(rate));
}

// ---- Recording ------------------------------------------------------------

void RecorderWindow::updateF8() {
  f8Allowed_ = open_ && record_->isEnabled() && !saveDialogOpen_ && !capturing_;
}

void RecorderWindow::startRecording() {
  if (capturing_ || saveDialogOpen_) return;
  record_->setEnabled(false);
  rate_->setEnabled(false);
  width_->setEnabled(false);
  height_->setEnabled(false);
  stop_->setEnabled(true);
  elapsed_->clear();
  capturing_ = true;
  updateF8();
  capturePosition_ = pos();
  setFixedSize(size());  // no resizing while recording
  showFrameButtons(false);
  // Nor moving: a frame dragged by its title would carry the area away and
  // bring the title into it.
  askFrameHeldInPlace(*this, !captionLess_);

  const CaptureArea area = captureAreaNow();
  CaptureJob job;
  job.recording = &recording_;
  job.state = &state_;
  job.area = {area.x, area.y, area.width, area.height};
  job.framesPerSecond = rateFromText(rate_->text().toStdString());
  job.options = options_;
  // On a Wayland desktop the portal's stream is read; the ring around the
  // area is what the stream is searched for.
  job.source = captureSourceForDesktop();
  if (job.source == CaptureSource::DesktopPortal && !seeThrough_) {
    if (!marker_) marker_ = std::make_unique<CaptureMarkerWindow>();
    marker_->showAround(QRect(mapToGlobal(QPoint(0, 0)), QSize(width(), captureHeight(width(), height()))));
  }
  job.portalFallback = [this](const std::string& why) {
    QMetaObject::invokeMethod(this, [this, why] {
      if (marker_) marker_->hide();
      showMessage(format(tx(recorder_texts::PortalFallback), why.c_str()), tx(tx(titles::Notice)), MessageIcon::Warning);
    }, Qt::QueuedConnection);
  };
  QPointer<QLabel> label = elapsed_;
  job.showElapsed = [this, label](const std::string& text) {
    QMetaObject::invokeMethod(label, [this, label, text] {
      if (label && !paused_) label->setText(QString::fromStdString(text));
    }, Qt::QueuedConnection);
  };
  job.framePaused = [this](bool paused) {
    QMetaObject::invokeMethod(this, [this, paused] { showPaused(paused); }, Qt::QueuedConnection);
  };
  job.encodingFrame = encodingFrame;
  job.showEncoding = [this](const std::string& text) {
    QMetaObject::invokeMethod(this, [this, text] { showEncoding(text); }, Qt::QueuedConnection);
  };
  job.ended = [this] { QMetaObject::invokeMethod(this, [this] { captureEnded(); }, Qt::QueuedConnection); };
  if (!startCapture(job, captureThread_)) {
    showMessage(tx(recorder_texts::ThreadFailed), tx(tx(titles::Notice)), MessageIcon::Error);
    captureEnded();
  }
}

// Minimise and maximise do nothing while recording, so the frame does not
// offer them. The flags go to the window system on the shown window: set
// through the widget they would hide it and show it again.
void RecorderWindow::showFrameButtons(bool shown) {
  const Qt::WindowFlags buttons = Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
  const Qt::WindowFlags flags = shown ? (windowFlags() | buttons) : (windowFlags() & ~buttons);
  overrideWindowFlags(flags);
  if (QWindow* window = windowHandle()) window->setFlags(flags);
}

void RecorderWindow::stopRecording() {
  stop_->setEnabled(false);
  state_ = Recording_Stopping;
}

// The frame went missing from the desktop's stream: the label says the
// recording waits, and its tip why.
void RecorderWindow::showPaused(bool paused) {
  if (!capturing_) return;
  paused_ = paused;
  elapsed_->setText(paused ? tx(recorder_texts::PausedLabel) : "");
  elapsed_->setToolTip(paused ? tx(recorder_texts::FrameMissing) : "");
}

// The grabbing is over but grabs still wait for their encoding: the count
// takes the buttons' place until the recording is whole.
void RecorderWindow::showEncoding(const std::string& text) {
  if (!capturing_) return;
  record_->hide();
  stop_->hide();
  elapsed_->setGeometry(toQRect(encodingLabelPlace(placement_)));
  elapsed_->setText(QString::fromStdString(text));
}

void RecorderWindow::captureEnded() {
  if (captureThread_.joinable()) captureThread_.join();
  if (record_->isHidden()) {
    elapsed_->setGeometry(toQRect(placement_.elapsed));
    record_->show();
    stop_->show();
  }
  if (marker_) marker_->hide();
  paused_ = false;
  elapsed_->setToolTip("");
  capturing_ = false;
  allowSizes();
  showFrameButtons(true);
  rate_->setEnabled(true);
  width_->setEnabled(!isMaximized() && !scaling_.on);
  height_->setEnabled(!isMaximized() && !scaling_.on);
  record_->setEnabled(true);
  stop_->setEnabled(false);
  state_ = Recording_Stopping;
  activateWindow();
  setFocus();
  emit recordingEnded();
  if (recording_.frames.empty()) {
    updateF8();
    return;
  }
  saveDialogOpen_ = true;
  updateF8();
  bool imported = false;
  if (saveRecording) {
    saveRecording(recording_);
  } else {
    if (!saveDialog_) saveDialog_ = new RecordingSaveDialog(layout_.toolWindowShown ? tool_ : this, host_);
    imported = saveDialog_->open(recording_, options_);
  }
  saveDialogOpen_ = false;
  elapsed_->clear();
  updateF8();
  activateWindow();
  if (imported) closeRecorder();
}

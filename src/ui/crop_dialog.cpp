/*
 * Lets a person choose a crop rectangle on a scaled preview and then crops the chosen frames in a
 * window job. The rectangle is kept in full-picture pixels throughout; only the canvas converts to
 * and from screen points. Canvas drags and typed values both end in CropDialog::setRect(), which
 * clamps the rectangle and writes it back to fields and canvas alike.
 */
#include "ui/crop_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/translation.h"
#include "platform/window_frame_qt.h"
#include "ui/background_job_qt.h"
#include "ui/main_window.h"

namespace {
constexpr int CanvasWidth = 640;
constexpr int CanvasHeight = 400;

// QImage only wraps the given buffer, so copy() is needed for the image to outlive the thumbnail.
// Rows are taken as packed, four bytes a pixel.
QImage imageOf(const Thumbnail& picture) {
  return QImage(picture.rgba.data(), picture.width, picture.height, picture.width * 4,
                QImage::Format_RGBA8888)
      .copy();
}
}  // namespace

// One factor, taken from the widths, serves both axes, so the preview must keep the picture's
// proportions. A 1280 pixel wide picture shown 640 wide gives 0.5.
CropCanvas::CropCanvas(const QImage& picture, int fullWidth, int fullHeight, QWidget* parent)
    : QWidget(parent), picture_(picture), scale_(static_cast<double>(picture.width()) / fullWidth),
      fullWidth_(fullWidth), fullHeight_(fullHeight) {
  setObjectName(QStringLiteral("cropCanvas"));
  setFixedSize(picture_.size());
  setCursor(Qt::CrossCursor);
}

void CropCanvas::setRect(const CropRect& rect) {
  rect_ = rect;
  update();
}

// Adding 0.5 rounds to the nearest pixel: at scale 0.3, canvas x 100 is 333.3 and becomes 333. The
// result is not clamped here and can lie outside the picture when a drag leaves the canvas.
QPoint CropCanvas::toPicture(QPoint point) const {
  return QPoint(static_cast<int>(point.x() / scale_ + 0.5), static_cast<int>(point.y() / scale_ + 0.5));
}

QRect CropCanvas::onCanvas(const CropRect& rect) const {
  return QRect(static_cast<int>(rect.x * scale_), static_cast<int>(rect.y * scale_),
               static_cast<int>(rect.width * scale_), static_cast<int>(rect.height * scale_));
}

void CropCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, picture_);
  const QRect kept = onCanvas(rect_);
  // What the crop cuts away is dimmed.
  QRegion outside = QRegion(rect()).subtracted(QRegion(kept));
  painter.setClipRegion(outside);
  painter.fillRect(rect(), QColor(0, 0, 0, 120));
  painter.setClipping(false);
  painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
  // A one pixel pen draws the right and bottom edges just past the rectangle, so it is shrunk by
  // one to keep the outline inside the kept area.
  painter.drawRect(kept.adjusted(0, 0, -1, -1));
}

void CropCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  pressed_ = toPicture(event->position().toPoint());
  // Moves are worked out from the rectangle and point at the press, not from the last event, so
  // rounding does not add up. Pressed at x 50 and now at 80, a rectangle that began at 100 is
  // asked to move by 30.
  atPress_ = rect_;
  // A rectangle that still holds the whole picture cannot move: a drag draws one.
  const bool whole = rect_.width >= fullWidth() && rect_.height >= fullHeight();
  moving_ = !whole && onCanvas(rect_).contains(event->position().toPoint());
}

void CropCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const QPoint at = toPicture(event->position().toPoint());
  const int width = fullWidth();
  const int height = fullHeight();
  CropRect next = moving_ ? moveCrop(atPress_, at.x() - pressed_.x(), at.y() - pressed_.y(), width, height)
                          : cropFromCorners(pressed_.x(), pressed_.y(), at.x(), at.y(), width, height);
  // An empty result leaves the last rectangle standing and tells the dialog nothing.
  if (next.empty()) return;
  setRect(next);
  emit rectDragged(next);
}

void CropCanvas::mouseReleaseEvent(QMouseEvent* event) {
  // Takes in the final position, so it must run while dragging_ is still true.
  mouseMoveEvent(event);
  dragging_ = false;
}

CropDialog::CropDialog(QWidget* parent, const CropPreview& preview, bool selectedFrames)
    : QDialog(parent), preview_(preview) {
  setObjectName(QStringLiteral("cropDialog"));
  setWindowTitle(QString::fromUtf8(tx("裁剪")));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  canvas_ = new CropCanvas(imageOf(preview.picture), preview.fullWidth, preview.fullHeight, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(canvas_, 0, Qt::AlignHCenter);

  auto* fields = new QGridLayout;
  const char* labels[] = {tx("宽:"), tx("高:"), "X:", "Y:"};
  // The position stops one short of the size so that one pixel remains to keep: for a width of
  // 640, x runs from 0 to 639 and the width from 1 to 640.
  const int limits[] = {preview.fullWidth, preview.fullHeight, preview.fullWidth - 1,
                        preview.fullHeight - 1};
  for (int i = 0; i < 4; ++i) {
    fields_[i] = new QSpinBox(this);
    // Must come before the connect below: a minimum of 1 changes the spin box's initial 0, and
    // fieldsEdited() would then read fields not yet created.
    fields_[i]->setRange(i < 2 ? 1 : 0, limits[i]);
    fields_[i]->setObjectName(QStringLiteral("cropField%1").arg(i));
    fields->addWidget(new QLabel(QString::fromUtf8(labels[i]), this), 0, 2 * i);
    fields->addWidget(fields_[i], 0, 2 * i + 1);
    connect(fields_[i], &QSpinBox::valueChanged, this, [this] { fieldsEdited(); });
  }
  layout->addLayout(fields);

  selected_ = new QRadioButton(QString::fromUtf8(tx("选中的图片")), this);
  all_ = new QRadioButton(QString::fromUtf8(tx("全部图片")), this);
  selected_->setEnabled(selectedFrames);
  (selectedFrames ? selected_ : all_)->setChecked(true);
  auto* scope = new QHBoxLayout;
  scope->addWidget(selected_);
  scope->addWidget(all_);
  scope->addStretch();
  layout->addLayout(scope);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8(tx("确定")));
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8(tx("取消")));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  connect(canvas_, &CropCanvas::rectDragged, this, [this](CropRect rect) { setRect(rect); });
  // Starts with the whole picture kept; it needs all four fields and the canvas to exist.
  setRect(CropRect{0, 0, preview.fullWidth, preview.fullHeight});
  setFixedSize(sizeHint());
  askFixedDialogFrame(*this, /*closeBox=*/true);
}

void CropDialog::setRect(const CropRect& rect) {
  rect_ = clampCrop(rect, preview_.fullWidth, preview_.fullHeight);
  const int values[] = {rect_.width, rect_.height, rect_.x, rect_.y};
  for (int i = 0; i < 4; ++i) {
    // The fields are set one by one, and an unblocked signal would run fieldsEdited() on a mix of
    // old and new values.
    QSignalBlocker quiet(fields_[i]);
    fields_[i]->setValue(values[i]);
  }
  canvas_->setRect(rect_);
}

void CropDialog::fieldsEdited() {
  // The fields run width, height, x, y, while CropRect begins with x and y.
  CropRect typed{fields_[2]->value(), fields_[3]->value(), fields_[0]->value(), fields_[1]->value()};
  // A field's value that would reach past the picture is taken back to its edge.
  setRect(moveCrop(typed, 0, 0, preview_.fullWidth, preview_.fullHeight));
}

bool CropDialog::allFrames() const { return all_->isChecked(); }

void cropCommand(MainWindow& window) {
  EditorContext& context = window.context();
  FrameList& frames = context.frames();
  // A copy, so that the same rows can be selected again after the crop.
  const FrameSelection selection = window.selection();
  // The preview shows the single selected frame, else the first of several, else row 0. If there
  // is no such frame, or no preview can be made, the command ends without a dialog.
  int shown = selectedIndex(selection);
  if (shown < 0 && !selection.selected.empty()) shown = selection.selected.front();
  if (shown < 0) shown = 0;
  const FrameEntry* entry = frames.at(shown);
  if (!entry) return;
  CropPreview preview;
  if (!makeCropPreview(entry->sourcePath, CanvasWidth, CanvasHeight, preview)) return;
  CropDialog dialog(&window, preview, !selection.selected.empty());
  if (dialog.exec() != QDialog::Accepted) return;
  std::vector<int> rows;
  if (dialog.allFrames())
    for (int row = 0; row < frames.count(); ++row) rows.push_back(row);
  else
    rows = selection.selected;
  const CropRect rect = dialog.rect();
  AddContext add = context.addContext();
  // Capturing by reference works because the call returns only when the work is done.
  runWindowJob(window, [&] { cropFrames(add, rows, rect); });
  window.setSelection(selection);
}

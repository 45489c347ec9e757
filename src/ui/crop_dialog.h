// "裁剪": the selected frame with a rectangle to drag, its width, height, x
// and y as fields, and whether the selected frames or all are cropped.
#pragma once

#include <QDialog>
#include <QImage>

#include "project/crop_frames.h"

class QRadioButton;
class QSpinBox;
class CropCanvas;
class MainWindow;

class CropDialog : public QDialog {
  Q_OBJECT
public:
  // `picture` is the frame scaled to fit the canvas; the rectangle is in the
  // full picture's pixels.
  CropDialog(QWidget* parent, const CropPreview& picture, bool selectedFrames);

  CropRect rect() const { return rect_; }
  void setRect(const CropRect& rect);
  bool allFrames() const;
  CropCanvas* canvas() const { return canvas_; }

private:
  void fieldsEdited();

  CropPreview preview_;
  CropRect rect_;
  CropCanvas* canvas_ = nullptr;
  QSpinBox* fields_[4] = {};  // width, height, x, y
  QRadioButton* selected_ = nullptr;
  QRadioButton* all_ = nullptr;
};

// The picture with the rectangle: a drag inside it moves it, a drag outside
// it draws a new one.
class CropCanvas : public QWidget {
  Q_OBJECT
public:
  // `picture` is the frame scaled down from `fullWidth` x `fullHeight`.
  CropCanvas(const QImage& picture, int fullWidth, int fullHeight, QWidget* parent);
  void setRect(const CropRect& rect);

signals:
  void rectDragged(CropRect rect);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QPoint toPicture(QPoint point) const;
  int fullWidth() const { return fullWidth_; }
  int fullHeight() const { return fullHeight_; }
  QRect onCanvas(const CropRect& rect) const;

  QImage picture_;
  double scale_;
  int fullWidth_;
  int fullHeight_;
  CropRect rect_;
  QPoint pressed_;
  CropRect atPress_;
  bool moving_ = false;
  bool dragging_ = false;
};

// "裁剪...": the dialog for the selected frame (else the first), then the crop.
void cropCommand(MainWindow& window);

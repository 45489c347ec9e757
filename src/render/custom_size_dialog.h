// "自定义图片尺寸": a width and a height for the output, optionally kept in
// the proportions of the first frame. Opened by the size list's "自定义...".
#pragma once

#include <QDialog>

#include "render/custom_size.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class FrameList;

struct CustomSizeResult {
  bool accepted = false;
  int width = 0;
  int height = 0;
};

class CustomSizeDialog : public QDialog {
  Q_OBJECT
public:
  explicit CustomSizeDialog(QWidget* owner);

  // Empties the fields and sets the lock from the first frame's header.
  void prepare(const FrameList& frames);
  CustomSizeResult result() const { return result_; }

  QLineEdit* widthField() const { return width_; }
  QLineEdit* heightField() const { return height_; }
  QCheckBox* lockBox() const { return lock_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }

protected:
  bool event(QEvent* event) override;

private:
  void widthEdited(const QString& text);
  void heightEdited(const QString& text);
  void lockClicked();
  void okClicked();
  void focusField(QLineEdit* field);

  QLineEdit* width_;
  QLineEdit* height_;
  QCheckBox* lock_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QLineEdit* focusOnActivate_;
  int firstWidth_ = 0;
  int firstHeight_ = 0;
  CustomSizeResult result_;
};

// The dialog (made once, reused) run modally over `owner`.
CustomSizeResult askCustomSize(QWidget* owner, const FrameList& frames);

// The text watermark group ("加文字"): position, text, font, size, colour and
// the sample. Its controls write the frames' caption records; the selection
// refresh calls showSelection() so the position list and the text box show
// the selected frames.
#pragma once

#include <QGroupBox>

#include "render/font_table.h"
#include "ui/editor_context.h"
#include "ui/panel_hooks.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class CaptionSample;

class CaptionGroupWindow : public QGroupBox {
  Q_OBJECT
public:
  // `top` is the group's y in the client area.
  CaptionGroupWindow(QWidget* parent, int top, EditorContext& context, const FontFileTable& fonts,
                     PanelHooks hooks);

  bool captionsOn() const;
  // The caption part of the selection refresh: enables the position list and
  // the text box for a selection while captions are on, and shows the
  // selected frames' position, caption and font (not counted as an edit).
  void showSelection();

  QCheckBox* checkBox() const { return check_; }
  QComboBox* positionList() const { return position_; }
  QLineEdit* textBox() const { return text_; }
  QComboBox* fontList() const { return font_; }
  QComboBox* fontSizeList() const { return size_; }
  QComboBox* colourList() const { return colour_; }
  QLabel* sample() const;

  // The colours the sample is drawn in now (letters, background).
  QColor sampleLetterColour() const;
  QColor sampleBackground() const;

private:
  void buildControls();
  void toggled(bool checked);
  void positionChosen(int entry);
  void fontChosen(int entry);
  void colourChosen(int entry);
  void textEdited(const QString& text);
  void enableControls();
  void updateSample();

  EditorContext& context_;
  const FontFileTable& fonts_;
  PanelHooks hooks_;
  QWidget* panel_ = nullptr;
  QCheckBox* check_ = nullptr;
  QComboBox* position_ = nullptr;
  QLineEdit* text_ = nullptr;
  QComboBox* font_ = nullptr;
  QComboBox* size_ = nullptr;
  QComboBox* colour_ = nullptr;
  CaptionSample* sample_ = nullptr;
  bool filling_ = false;  // the program is setting the controls
};

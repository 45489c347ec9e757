/*
 * Lays out the output settings row and writes the choices into context_.output() as they are made.
 * The size list takes a longer path: sizeChosen works out a SizeChoice, inserts a new row if one
 * came with it, shows the chosen entry and refreshes what depends on it. The size limit is
 * different again, since it goes into the program settings and is saved at once.
 */
#include "ui/output_group_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>

#include "common/command_ids.h"
#include "app/settings.h"
#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "project/frame_delay.h"
#include "render/gif_size_target.h"
#include "render/output_panel.h"
#include "ui/fixed_pitch_list_qt.h"
#include "ui/panel_controls_qt.h"

namespace {
template <size_t N>
std::vector<std::string> texts(const char* const (&list)[N]) {
  std::vector<std::string> shown;
  for (const char* text : list) shown.push_back(tx(text));
  return shown;
}

QPushButton* placeButton(QWidget* parent, const char* text, int x, int y, int width, int height) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setGeometry(x, y, width, height);
  return button;
}
}  // namespace

// A group's caption on its frame line: the text on the window's colour.
class GroupCaption : public QWidget {
public:
  GroupCaption(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    // The filled background hides the piece of frame line behind the text.
    setAutoFillBackground(true);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect().adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text_);
  }

private:
  QString text_;
};

OutputGroupWindow::OutputGroupWindow(QWidget* parent, int top, EditorContext& context,
                                     PanelHooks hooks)
    : QGroupBox(tx("动态图输出设置"), parent), context_(context), hooks_(std::move(hooks)) {
  setObjectName("outputGroup");
  setGeometry(1, top, 972, 62);
  // The frame of a group without a title, under the controls, so that the
  // caption can sit on its top line as the other groups' check boxes do.
  frame_ = new QGroupBox(this);
  frame_->setGeometry(0, 0, 972, 62);
  // Created after frame_, so Qt stacks it above; the other way round the frame would lie over the
  // controls.
  panel_ = new QWidget(this);
  panel_->setObjectName("outputPanel");
  panel_->setGeometry(0, 0, 972, 62);
  caption_ = new GroupCaption(title(), panel_);
  // The text starts one pixel in, and the 3 extra pixels leave a small gap before the frame line
  // goes on.
  caption_->setGeometry(9, 0, caption_->fontMetrics().horizontalAdvance(title()) + 3, 17);

  placeLabel(panel_, tx("尺寸："), 12, 28, 38, 19);
  // The preset labels are padded for a font of one width: drawn on a grid.
  size_ = placeList(panel_, outputSizeListTexts(context_.record.sizePresetList), 50, 24, 146, 21,
                    new FixedPitchComboBox(panel_));
  placeLabel(panel_, tx("循环播放："), 222, 28, 62, 19);
  loop_ = placeList(panel_, texts(output_lists::Loops), 284, 24, 69, 21);
  placeLabel(panel_, tx("颜色："), 378, 28, 38, 19);
  colours_ = placeList(panel_, texts(output_lists::Colours), 416, 24, 63, 21);
  colours_->setCurrentIndex(output_lists::DefaultColourEntry);
  coloursHelp_ = placeButton(panel_, "?", 482, 24, 20, 20);
  placeLabel(panel_, tx("色彩均匀："), 526, 28, 62, 19);
  uniformity_ = placeList(panel_, texts(output_lists::Uniformity), 588, 24, 58, 21);
  uniformityHelp_ = placeButton(panel_, "?", 649, 24, 20, 20);
  placeLabel(panel_, tx("透明度仿色："), 693, 28, 73, 19);
  dither_ = placeList(panel_, texts(output_lists::Dither), 766, 24, 58, 21);
  dither_->setEnabled(false);
  export_ = placeButton(panel_, tx("生成gif动态图"), 847, 23, 114, 23);
  // Only the starting state is set here; MainWindow::refreshFrameCount later switches the control
  // registered under cmd::ExportGifButton.
  export_->setEnabled(!context_.frames().empty());
  placeSizeTarget();

  applyInitialPanelChoices(context_.output());
  // Handed to cancelCustomSize when the custom size is not given, so it must hold a row before the
  // first choice.
  context_.lastSizeEntry = 0;
  // Reads the background colour, so it has to follow applyInitialPanelChoices, which is given the
  // same settings.
  refreshDitherList();

  // activated comes only from the person's choice, and also when the same entry is picked again,
  // so the custom size can be asked for twice in a row. Selecting an entry in showSize therefore
  // does not lead back here.
  connect(size_, &QComboBox::activated, this, &OutputGroupWindow::sizeChosen);
  connect(loop_, &QComboBox::currentIndexChanged, this,
          [this](int entry) { context_.output().loopIndex = std::max(entry, 0); });
  connect(colours_, &QComboBox::currentIndexChanged, this,
          [this](int entry) { context_.output().colourListIndex = std::max(entry, 0); });
  connect(uniformity_, &QComboBox::currentIndexChanged, this,
          [this](int entry) { context_.output().uniformityIndex = std::max(entry, 0); });
  connect(dither_, &QComboBox::currentIndexChanged, this,
          [this](int entry) { context_.output().ditherLevel = ditherLevelForIndex(entry); });
  connect(coloursHelp_, &QPushButton::clicked, this,
          [] { showMessage(tx(output_help::Colours), tx(titles::Notice), MessageIcon::Information); });
  connect(uniformityHelp_, &QPushButton::clicked, this,
          [] { showMessage(tx(output_help::Uniformity), tx(titles::Notice), MessageIcon::Information); });
  connect(export_, &QPushButton::clicked, this, [this] {
    if (hooks_.runCommand) hooks_.runCommand(cmd::ExportGifButton);
  });
}

void OutputGroupWindow::placeSizeTarget() {
  Settings& settings = context_.settings();
  // On the window's colour, so that the frame line stops at it as at the caption.
  sizeTarget_ = new QWidget(panel_);
  sizeTarget_->setAutoFillBackground(true);
  sizeTarget_->setGeometry(829, 0, 136, 19);
  auto* row = new QHBoxLayout(sizeTarget_);
  row->setContentsMargins(3, 0, 3, 0);
  row->setSpacing(3);
  maxSizeOn_ = new QCheckBox(QString::fromUtf8(tx("不超过")), sizeTarget_);
  maxSizeOn_->setChecked(settings.gifMaxSizeOn != 0);
  // The unit is the field's own suffix: the group's labels stay its five.
  maxSize_ = new QDoubleSpinBox(sizeTarget_);
  maxSize_->setRange(0.1, 9999);
  maxSize_->setDecimals(1);
  maxSize_->setSingleStep(1);
  maxSize_->setSuffix(QStringLiteral(" MB"));
  // No arrows on a line this thin: the number is typed or stepped with the keys.
  maxSize_->setButtonSymbols(QAbstractSpinBox::NoButtons);
  maxSize_->setFixedWidth(64);
  // The parsed limit is raised to at least 100000, which matches the field's minimum: 0 gives 0.1
  // and 2500000 gives 2.5.
  maxSize_->setValue(static_cast<double>(std::max(parseSizeLimit(settings.gifMaxSizeText), 100000LL)) / 1e6);
  maxSize_->setEnabled(maxSizeOn_->isChecked());
  row->addWidget(maxSizeOn_);
  row->addWidget(maxSize_);
  connect(maxSizeOn_, &QCheckBox::toggled, this, [this](bool on) {
    context_.settings().gifMaxSizeOn = on ? 1 : 0;
    maxSize_->setEnabled(on);
    saveGifMaxSize(context_.settings());
  });
  // editingFinished comes on Enter or when the field loses the focus, so half-typed numbers are
  // not saved.
  connect(maxSize_, &QDoubleSpinBox::editingFinished, this, [this] {
    Settings& stored = context_.settings();
    // %g drops a trailing zero: 25.0 is stored as 25, while 2.5 stays 2.5. Its six digits are
    // enough for the longest value, such as 9998.9.
    stored.gifMaxSizeText = format("%g", maxSize_->value());
    saveGifMaxSize(stored);
  });
}

QRect OutputGroupWindow::captionRect() const { return caption_->geometry(); }

// The group's own titled frame is not drawn: frame_ draws it as the other
// groups have it, and caption_ sits on it.
void OutputGroupWindow::paintEvent(QPaintEvent*) {}

void OutputGroupWindow::refreshDitherList() {
  // Nothing in this class watches the background colour, so this has to be called after a change
  // of it.
  dither_->setEnabled(context_.output().backgroundColour == "none");
}

void OutputGroupWindow::sizeChosen(int entry) {
  std::vector<std::string>& presets = context_.record.sizePresetList;
  SizeChoice choice;
  if (isCustomSizeEntry(presets, entry)) {
    // An unset askCustomSize counts as a cancelled question.
    std::optional<QSize> size = askCustomSize ? askCustomSize() : std::nullopt;
    if (size)
      choice = acceptCustomSize(context_.output(), presets, size->width(), size->height(),
                                context_.lastSizeEntry);
    else
      choice = cancelCustomSize(context_.lastSizeEntry);
  } else {
    choice = chooseOutputSize(context_.output(), presets, entry, context_.lastSizeEntry);
  }
  // The row must exist before showSize can select it. It goes in at the index that is then
  // selected; rows and presets have to stay in line, because the next entry number is judged
  // against presets.
  if (choice.insertedEntry) size_->insertItem(choice.selectEntry, qtext(choice.insertedText));
  showSize(choice.selectEntry);
  if (hooks_.refreshSelectionControls) hooks_.refreshSelectionControls();
  showAnimationLength(context_.frames());
}

void OutputGroupWindow::showSize(int entry) {
  // Keeps the list's signals quiet while the code, not the person, changes the entry.
  QSignalBlocker quiet(size_);
  size_->setCurrentIndex(entry);
}

/*
 * Ties the caption controls to two targets: the caption records of frames already in the list, and
 * the context's caption and output values, which hold for new frames or for the whole output. The
 * constructor builds the controls, connects them last, then copies their starting values into the
 * context. Position and text edits touch the selected frames and are recorded in the history,
 * while font, colour and the check box act on the whole frame list. The other way round,
 * showSelection() loads the selected frames' values into the controls with filling_ raised, so
 * that the handlers ignore those changes.
 */
#include "ui/caption_group_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <map>

#include "common/command_ids.h"
#include "common/services.h"
#include "common/translation.h"
#include "platform/open_web_page.h"
#include "project/caption_edit.h"
#include "project/colour_table.h"
#include "render/output_panel.h"
#include "ui/panel_controls_qt.h"

namespace {
const char* const MissingFontsQuestion =
    N_("在您的电脑中没有找到必需的 [黑体] 和 [楷体] 字体，目前无法在gif动态图中添加文字。\n\n"
    "是否要下载该字体？");

// The family a font file provides, loaded once per file.
QString familyOfFontFile(const std::string& path, const std::string& displayName) {
  // The cache also keeps the fallback family, so a file that failed to load is not tried again on
  // the next call.
  static std::map<std::string, QString> families;
  auto found = families.find(path);
  if (found != families.end()) return found->second;
  // The sample face for the display name stands unless Qt loads the file; addApplicationFont()
  // returns -1 on failure, which leaves the list of loaded families empty.
  QString family = qtext(captionSampleFace(displayName));
  int id = QFontDatabase::addApplicationFont(qtext(path));
  QStringList loaded = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
  if (!loaded.isEmpty()) family = loaded.front();
  families.emplace(path, family);
  return family;
}

std::vector<std::string> positionTexts() {
  return captionPositionTexts();
}

std::vector<std::string> colourTexts() {
  std::vector<std::string> texts;
  // Table order is kept, because the list entry number is used directly as the colour index.
  for (const TextColour& row : TextColourTable) texts.push_back(tx(row.listText));
  return texts;
}
}  // namespace

// "文字示例": centred text in the chosen font and colours.
class CaptionSample : public QLabel {
public:
  using QLabel::QLabel;
  // Set by updateSample() before it asks for a repaint. With plain set, letters is ignored and the
  // palette's text colour is used, but background is still painted.
  CaptionSampleColours colours;

protected:
  // Replaces QLabel's own painting; the label only supplies the text, font and palette.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), colourFromRef(colours.background));
    painter.setFont(font());
    painter.setPen(colours.plain ? palette().color(QPalette::WindowText) : colourFromRef(colours.letters));
    painter.drawText(rect(), Qt::AlignCenter, text());
  }
};

CaptionGroupWindow::CaptionGroupWindow(QWidget* parent, int top, EditorContext& context,
                                       const FontFileTable& fonts, PanelHooks hooks)
    : QGroupBox(parent), context_(context), fonts_(fonts), hooks_(std::move(hooks)) {
  setObjectName("captionGroup");
  setGeometry(1, top, 972, 62);
  panel_ = new QWidget(this);
  panel_->setObjectName("captionPanel");
  panel_->setGeometry(0, 0, 972, 62);
  buildControls();
  // What new frames get from this group.
  context_.caption.enabled = false;
  // These values are read back from the controls, so buildControls() must have run. Its signals do
  // not deliver them, since they are connected after the lists are set.
  context_.caption.colourIndex = colour_->currentIndex();
  context_.caption.fontName = font_->count() > 0 ? font_->currentText().toStdString() : "";
  context_.output().fontSize = fontSizeForIndex(size_->currentIndex());
  context_.output().outlinedText = isOutlinedTextColour(colour_->currentIndex());
  // The box starts unchecked, so this disables everything in the panel except the box itself.
  enableControls();
  updateSample();
}

void CaptionGroupWindow::buildControls() {
  check_ = new QCheckBox(tx("加文字"), panel_);
  check_->setGeometry(9, 0, 58, 17);
  check_->setAutoFillBackground(true);
  placeLabel(panel_, tx("位置："), 12, 28, 37, 19);
  position_ = placeList(panel_, positionTexts(), 49, 24, 80, 21);
  // The enum value doubles as the list entry; positionChosen() casts the entry back the same way.
  position_->setCurrentIndex(static_cast<int>(DefaultCaptionPosition));
  placeLabel(panel_, tx("文字："), 141, 28, 36, 19);
  text_ = new QLineEdit(panel_);
  text_->setGeometry(179, 24, 326, 20);
  // The limit also cuts text set by the program, so a longer caption shows shortened in the box.
  text_->setMaxLength(CaptionEditLimit);
  placeLabel(panel_, tx("字体："), 517, 28, 36, 19);
  font_ = placeList(panel_, fonts_.displayNames(), 554, 24, 88, 21);
  placeLabel(panel_, tx("字号："), 656, 28, 36, 19);
  size_ = placeList(panel_, {std::begin(output_lists::FontSizes), std::end(output_lists::FontSizes)},
                    693, 24, 48, 21);
  size_->setCurrentIndex(output_lists::DefaultFontSizeEntry);
  placeLabel(panel_, tx("颜色："), 756, 28, 36, 19);
  colour_ = placeList(panel_, colourTexts(), 793, 24, 83, 21);
  // Entry 6 is row 6 of TextColourTable, counted from 0. The constructor passes it on to the
  // context.
  colour_->setCurrentIndex(6);
  sample_ = new CaptionSample(tx("文字示例"), panel_);
  sample_->setGeometry(889, 24, 70, 21);
  if (font_->count() > 0) {
    const std::string name = font_->currentText().toStdString();
    const std::string* file = fonts_.find(name);
    sample_->setFont(QFont(familyOfFontFile(file ? *file : "", name)));
  }

  // Connecting comes last because the handlers use controls created above: a colour change during
  // the build would reach updateSample() while sample_ is still null.
  connect(check_, &QCheckBox::toggled, this, &CaptionGroupWindow::toggled);
  connect(position_, &QComboBox::currentIndexChanged, this, &CaptionGroupWindow::positionChosen);
  connect(font_, &QComboBox::currentIndexChanged, this, &CaptionGroupWindow::fontChosen);
  // Needs no filling_ check, as showSelection() never sets the size list. The size belongs to the
  // output, not to single frames.
  connect(size_, &QComboBox::currentIndexChanged, this,
          [this](int entry) { context_.output().fontSize = fontSizeForIndex(entry); });
  connect(colour_, &QComboBox::currentIndexChanged, this, &CaptionGroupWindow::colourChosen);
  // textEdited, unlike textChanged, is not emitted for setText(), so filling the box from a
  // selection does not come back as an edit.
  connect(text_, &QLineEdit::textEdited, this, &CaptionGroupWindow::textEdited);
}

QLabel* CaptionGroupWindow::sample() const { return sample_; }

// The check box's own state: a job or a preview disables the whole window for
// a while, which must not count as the box being off.
bool CaptionGroupWindow::captionsOn() const {
  // isEnabledTo(panel_) leaves out any disabling that comes from panel_ or the windows above it.
  return check_->isEnabledTo(panel_) && check_->isChecked();
}

// Without any font the box cannot stay on: the person is asked about the download only when
// switching it on, and the box is then cleared whatever the answer.
void CaptionGroupWindow::toggled(bool checked) {
  if (filling_) return;
  if (font_->count() == 0) {
    if (checked) {
      int answer = showMessage(tx(MissingFontsQuestion), tx(titles::Attention), MessageIcon::Question,
                               MessageButtons::YesNo);
      const std::string& vendor = context_.settings().vendorUrl;
      if (answer == ResultYes && !vendor.empty()) {
        std::string page = vendor + "/font.asp";
        if (hooks_.openWebPage) hooks_.openWebPage(page);
        else openWebPage(page);
      }
    }
    // Clearing the box would emit toggled again and run this handler a second time.
    QSignalBlocker quiet(check_);
    check_->setChecked(false);
    return;
  }
  // The whole frame list is switched, not just the selection, and the context follows so that new
  // frames match. The box already has its new state here, so enableControls() reads the right
  // value.
  setCaptionsEnabled(context_.frames(), checked);
  context_.caption.enabled = checked;
  enableControls();
  if (hooks_.showCaptionMarkers) hooks_.showCaptionMarkers(checked);
  updateSample();
  if (hooks_.refreshSelectionControls) hooks_.refreshSelectionControls();
}

void CaptionGroupWindow::positionChosen(int entry) {
  // An entry of -1 means the list has no current entry, and without selected frames there is
  // nothing to write.
  if (filling_ || entry < 0 || context_.selection.selected.empty()) return;
  // The history needs begin() before the frames change and commit() after it, with the same frames
  // and selection.
  context_.history.begin(context_.frames(), context_.selection);
  setSelectedCaptionPosition(context_.frames(), context_.selection, static_cast<unsigned>(entry));
  context_.history.commit(EditKind::Caption, context_.frames(), context_.selection);
}

// Sets the font on the whole frame list and for new frames. What is stored is the display name;
// the family Qt loaded serves only the sample.
void CaptionGroupWindow::fontChosen(int entry) {
  if (filling_ || entry < 0) return;
  std::string name = font_->currentText().toStdString();
  setCaptionFont(context_.frames(), name);
  context_.caption.fontName = name;
  const std::string* file = fonts_.find(name);
  sample_->setFont(QFont(familyOfFontFile(file ? *file : "", name)));
  sample_->update();
}

// The list has already moved to the new entry when this runs, so updateSample() picks up the new
// colour from it.
void CaptionGroupWindow::colourChosen(int entry) {
  if (filling_ || entry < 0) return;
  setCaptionColour(context_.frames(), entry);
  context_.caption.colourIndex = entry;
  context_.output().outlinedText = isOutlinedTextColour(entry);
  updateSample();
}

void CaptionGroupWindow::textEdited(const QString& text) {
  // Only a person typing into the box while captions are on changes frames.
  if (filling_ || !captionsOn() || !text_->hasFocus()) return;
  context_.history.begin(context_.frames(), context_.selection);
  setSelectedCaptionText(context_.frames(), context_.selection, text.toStdString());
  context_.history.commit(EditKind::CaptionText, context_.frames(), context_.selection);
}

void CaptionGroupWindow::enableControls() {
  bool on = captionsOn();
  // Labels are greyed along with the controls. The check box is left out, or captions could not be
  // switched on again.
  for (QWidget* child : panel_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (child != check_) child->setEnabled(on);
  // Must follow the loop, which enables all children alike. With captions on and nothing selected,
  // this disables the position list and text box again, while font, size and colour stay usable.
  showSelection();
}

void CaptionGroupWindow::showSelection() {
  const FrameSelection& selection = context_.selection;
  bool editable = captionsOn() && !selection.selected.empty();
  position_->setEnabled(editable);
  text_->setEnabled(editable);
  // With no selection the controls keep what they last showed.
  if (selection.selected.empty()) return;
  SelectionCaption shown = selectionCaption(context_.frames(), selection);
  // Without the flag, showing a position would write it to every selected frame as an edit, and
  // showing a font would set it on the whole frame list.
  filling_ = true;
  position_->setCurrentIndex(shown.position);
  text_->setText(qtext(shown.caption));
  if (!shown.fontName.empty()) {
    // findText() gives -1 for a font this list does not have; the list and the font for new frames
    // then stay unchanged.
    int entry = font_->findText(qtext(shown.fontName));
    // New frames take the font the list shows; the frames and the sample
    // stay as they are.
    if (entry >= 0) {
      font_->setCurrentIndex(entry);
      context_.caption.fontName = shown.fontName;
    }
  }
  filling_ = false;
}

void CaptionGroupWindow::updateSample() {
  uint32_t face = colourToRef(palette().color(QPalette::Window));
  sample_->colours = captionSampleColours(colour_->currentIndex(), check_->isChecked(), face);
  sample_->update();
}

// Repeats the choice paintEvent() makes, so the two must change together.
QColor CaptionGroupWindow::sampleLetterColour() const {
  return sample_->colours.plain ? sample_->palette().color(QPalette::WindowText)
                                : colourFromRef(sample_->colours.letters);
}

QColor CaptionGroupWindow::sampleBackground() const { return colourFromRef(sample_->colours.background); }

/*
 * Builds the caption, logo and output groups on the main window's client area and wires them to
 * it. installPanels makes sure the font table is filled, creates the groups with the same set of
 * hooks, then enters their controls in the window's table by command id. Selection changes flow
 * from the window to the caption group, while the groups reach back through the hooks. No pointer
 * to a group is stored here; later callers find them by searching the window's children.
 */
#include "ui/panels_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/command_ids.h"
#include "project/caption_edit.h"
#include "render/custom_size_dialog.h"
#include "ui/caption_group_window.h"
#include "ui/frame_list_model_qt.h"
#include "ui/logo_group_window.h"
#include "ui/main_window.h"
#include "ui/output_group_window.h"

namespace {
// The lambdas hold the window by reference, so the hooks must not be called once it is gone.
// openWebPage is left empty.
PanelHooks hooksOf(MainWindow& window) {
  PanelHooks hooks;
  hooks.refreshSelectionControls = [&window] { window.refreshSelectionControls(); };
  hooks.showCaptionMarkers = [&window](bool on) { window.frameListModel()->setCaptionsOn(on); };
  hooks.runCommand = [&window](int id) { window.runCommand(id); };
  return hooks;
}

void registerControls(MainWindow& window, CaptionGroupWindow* caption, LogoGroupWindow* logo,
                      OutputGroupWindow* output) {
  const std::pair<int, QWidget*> controls[] = {
      {cmd::CaptionGroup, caption},
      {cmd::CaptionCheck, caption->checkBox()},
      {cmd::CaptionPosition, caption->positionList()},
      {cmd::CaptionFont, caption->fontList()},
      {cmd::CaptionFontSize, caption->fontSizeList()},
      {cmd::CaptionColour, caption->colourList()},
      {cmd::CaptionText, caption->textBox()},
      {cmd::CaptionSample, caption->sample()},
      {cmd::LogoGroup, logo},
      {cmd::LogoCheck, logo->checkBox()},
      {cmd::LogoPosition, logo->positionList()},
      {cmd::LogoPath, logo->pathField()},
      {cmd::LogoChoose, logo->chooseButton()},
      {cmd::LogoHelp, logo->helpButton()},
      {cmd::OutputGroup, output},
      {cmd::OutputSize, output->sizeList()},
      {cmd::OutputLoop, output->loopList()},
      {cmd::OutputColours, output->colourList()},
      {cmd::ColoursHelp, output->coloursHelp()},
      {cmd::OutputUniformity, output->uniformityList()},
      {cmd::UniformityHelp, output->uniformityHelp()},
      {cmd::OutputDither, output->ditherList()},
      {cmd::ExportGifButton, output->exportButton()},
  };
  for (const auto& [id, control] : controls) window.registerControl(id, control);
  // The inner panels are looked up by object name, so renaming one in its group still compiles but
  // registers null here.
  window.registerControl(cmd::CaptionPanel, caption->findChild<QWidget*>("captionPanel"));
  window.registerControl(cmd::LogoPanel, logo->findChild<QWidget*>("logoPanel"));
  window.registerControl(cmd::OutputPanel, output->findChild<QWidget*>("outputPanel"));
}

// "文字全部排列到..." 0..4: every frame's position; the position list shows it
// while a row is selected.
void arrangeCaptions(MainWindow& window, unsigned position) {
  EditorContext& context = window.context();
  setAllCaptionPositions(context.frames(), position);
  CaptionGroupWindow* caption = captionGroup(window);
  if (caption && !context.selection.selected.empty()) {
    // The frames already hold the new position and the list only has to show it, so its change
    // signal is held back from the handlers.
    QSignalBlocker quiet(caption->positionList());
    caption->positionList()->setCurrentIndex(static_cast<int>(position));
  }
}
}  // namespace

// findChild searches at every depth, which is needed because the groups sit on the client area and
// not directly on the window.
CaptionGroupWindow* captionGroup(MainWindow& window) { return window.findChild<CaptionGroupWindow*>(); }
LogoGroupWindow* logoGroup(MainWindow& window) { return window.findChild<LogoGroupWindow*>(); }
OutputGroupWindow* outputGroup(MainWindow& window) { return window.findChild<OutputGroupWindow*>(); }

void installPanels(MainWindow& window) {
  EditorContext& context = window.context();
  // A table that already has entries is kept. It must be ready before the caption group, whose
  // constructor receives it.
  if (context.fonts.entries.empty()) context.fonts = buildFontFileTable();
  // Shifts all three groups alike: with h = 17 their tops are 206, 285 and 364, which keeps them
  // 79 apart.
  const int h = window.scrollBarHeight();
  PanelHooks hooks = hooksOf(window);
  QWidget* client = window.clientArea();
  auto* caption = new CaptionGroupWindow(client, h + 189, context, context.fonts, hooks);
  auto* logo = new LogoGroupWindow(client, h + 268, context, hooks);
  auto* output = new OutputGroupWindow(client, h + 347, context, hooks);
  // Qt leaves a child hidden when it is added to a parent that is already visible, so each group
  // is shown explicitly.
  for (QWidget* group : {static_cast<QWidget*>(caption), static_cast<QWidget*>(logo),
                         static_cast<QWidget*>(output)})
    group->show();
  registerControls(window, caption, logo, output);

  QObject::connect(&window, &MainWindow::selectionChanged, caption, &CaptionGroupWindow::showSelection);
  // Relies on the five command ids being consecutive: from 35225, position 3 gets 35228. The
  // position is captured by value because the loop variable changes.
  for (unsigned position = 0; position < 5; ++position)
    window.setCommandHandler(cmd::CaptionsTopLeft + static_cast<int>(position),
                             [&window, position] { arrangeCaptions(window, position); });
  // The frames are fetched when the dialog opens, so it works on the list as it is then.
  output->askCustomSize = [&window]() -> std::optional<QSize> {
    CustomSizeResult result = askCustomSize(&window, window.context().frames());
    if (!result.accepted) return std::nullopt;
    return QSize(result.width, result.height);
  };
  window.refreshFrameCount();
}

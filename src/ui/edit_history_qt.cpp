/*
 * Turns list-changing commands into undoable steps and brings the window back in line after an
 * undo or redo. installEditHistory sets a hook around the window's commands; those with an edit
 * kind pass through recordEdit, which opens a step, runs the change and closes the step. In the
 * other direction, the history alters the frames itself and returns the selection to show, which
 * showRestored passes on to the view and controls.
 */
#include "ui/edit_history_qt.h"

#include <QAction>
#include <QMenu>
#include <QShortcut>

#include "common/command_ids.h"
#include "common/translation.h"
#include "ui/edit_menu_qt.h"
#include "ui/frame_list_model_qt.h"
#include "ui/frame_list_view_qt.h"
#include "ui/main_window.h"

namespace {

void showRestored(MainWindow& window, const FrameSelection& selection) {
  EditorContext& context = window.context();
  applyCaptionDefaults(context.frames(), context.caption);
  window.setSelection(selection);
  // The focused row wins over the selected ones. With no focus the first selected row is shown,
  // and with neither the view stays where it is.
  if (selection.focused >= 0)
    window.frameListView()->scrollTo(window.frameListModel()->index(selection.focused));
  else if (!selection.selected.empty())
    window.frameListView()->scrollTo(window.frameListModel()->index(selection.selected.front()));
  window.refreshSelectionControls();
}

void addShortcut(MainWindow& window, const char* keys, int id) {
  auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(keys)), &window);
  // The key takes the same route as the menu entry, through runCommand, so both end in the handler
  // set for that id.
  QObject::connect(shortcut, &QShortcut::activated, &window, [&window, id] { window.runCommand(id); });
}

QString stepText(const char* verb, const std::string& name) {
  return QString::fromUtf8(verb) + (name.empty() ? QString() : QStringLiteral(" ") + QString::fromStdString(name));
}

// The two entries follow the history each time the menu opens.
void updateMenuEntries(MainWindow& window) {
  const EditHistory& history = window.context().history;
  QAction* undo = window.action(cmd::Undo);
  // A menu draws what follows the tab in its shortcut column. The text binds no key; the QShortcut
  // objects made by addShortcut do that.
  undo->setText(stepText(tx("撤销"), history.undoName()) + QStringLiteral("\tCtrl+Z"));
  undo->setEnabled(history.canUndo() && !history.pending());
  QAction* redo = window.action(cmd::Redo);
  redo->setText(stepText(tx("重做"), history.redoName()) + QStringLiteral("\tCtrl+Y"));
  redo->setEnabled(history.canRedo() && !history.pending());
}

}  // namespace

// The change must be complete when it returns, because commit reads the list and the selection
// straight afterwards.
void recordEdit(MainWindow& window, EditKind kind, const std::function<void()>& change) {
  EditorContext& context = window.context();
  context.history.begin(context.frames(), window.selection());
  change();
  context.history.commit(kind, context.frames(), window.selection());
}

void undoEdit(MainWindow& window) {
  EditorContext& context = window.context();
  // An empty result means that no step was taken back, and then the view is left alone.
  if (auto selection = context.history.undo(context.frames(), context.thumbnails))
    showRestored(window, *selection);
}

void redoEdit(MainWindow& window) {
  EditorContext& context = window.context();
  if (auto selection = context.history.redo(context.frames(), context.thumbnails))
    showRestored(window, *selection);
}

void installEditHistory(MainWindow& window) {
  MainWindow* w = &window;
  window.aroundCommand = [w](int id, const std::function<void()>& handler) {
    const EditKind kind = editKindOfCommand(id);
    if (kind == EditKind::None) handler();
    else recordEdit(*w, kind, handler);
  };
  window.setCommandHandler(cmd::Undo, [w] { undoEdit(*w); });
  window.setCommandHandler(cmd::Redo, [w] { redoEdit(*w); });
  addShortcut(window, "Ctrl+Z", cmd::Undo);
  addShortcut(window, "Ctrl+Y", cmd::Redo);
  addShortcut(window, "Ctrl+Shift+Z", cmd::Redo);
  QMenu* menu = window.frameListMenu();
  menu->addSeparator();
  menu->addAction(window.action(cmd::Undo));
  menu->addAction(window.action(cmd::Redo));
  QObject::connect(menu, &QMenu::aboutToShow, menu, [w] { updateMenuEntries(*w); });
  // Gives both actions their text and state before the menu has been opened for the first time.
  updateMenuEntries(window);
  installEditMenu(window);
}

/*
 * Fills the delay menus from shared command actions and runs the chosen command. An action does
 * not tell which menu it was picked from, so opening a menu first stores its scope in the context,
 * and runDelay() reads it from there along with the selection. Scope must therefore be set before
 * a handler runs.
 */
#include "ui/delay_menu_window.h"

#include <QAction>
#include <QMenu>

#include "common/command_ids.h"
#include "common/translation.h"
#include "project/delay_dialog.h"
#include "project/delay_menu.h"
#include "ui/frame_list_view_qt.h"
#include "ui/main_window.h"

namespace {
const char* const QuickMenuName = "quickDelayMenu";

// Returns the window's one action for this id, so its text and state are the same in every menu
// that holds it.
QAction* commandAction(MainWindow& window, const DelayMenuEntry& entry) {
  QAction* action = window.action(entry.id);
  action->setText(QString::fromUtf8(tx(entry.text)));
  return action;
}

void addSetEntries(MainWindow& window, QMenu* menu) {
  for (const DelayMenuEntry& entry : delaySetEntries()) {
    if (entry.kind == DelayCommandKind::Ask) menu->addSeparator();
    menu->addAction(commandAction(window, entry));
  }
}

// One scope sub-menu: the values, "其它..." and the "调整" steps. The scope
// follows the sub-menu the person opened.
void fillScopeMenu(MainWindow& window, QMenu* menu, DelayScope scope) {
  addSetEntries(window, menu);
  menu->addSeparator();
  QMenu* adjust = menu->addMenu(QString::fromUtf8(tx(DelayAdjustMenuTitle)));
  for (const DelayMenuEntry& entry : delayAdjustEntries()) {
    if (entry.id == cmd::DelayMinus001) adjust->addSeparator();
    adjust->addAction(commandAction(window, entry));
  }
  // Tied to the menu's own lifetime, and runs before the person can pick an entry.
  QObject::connect(menu, &QMenu::aboutToShow, menu,
                   [&window, scope] { window.context().delayScope = scope; });
}

void runDelay(MainWindow& window, int id) {
  EditorContext& context = window.context();
  DelayTarget target{context.delayScope, context.selection};
  // The question dialog is handed over as a callback, so it opens only if the command asks for a
  // value.
  bool changed = runDelayCommand(context.frames(), target, id,
                                 [&window] { return askDelay(&window); });
  if (changed) window.refreshSelectionControls();
}
}  // namespace

QMenu* quickDelayMenu(MainWindow& window) {
  return window.findChild<QMenu*>(QuickMenuName, Qt::FindDirectChildrenOnly);
}

void installDelayMenus(MainWindow& window) {
  for (const DelayScopeMenu& scopeMenu : delayScopeMenus())
    if (QMenu* menu = window.delaySubMenu(static_cast<int>(scopeMenu.scope)))
      fillScopeMenu(window, menu, scopeMenu.scope);
  // Highlighting a scope sub-menu's entry in the frame list menu sets the scope.
  if (QMenu* listMenu = window.frameListMenu())
    QObject::connect(listMenu, &QMenu::hovered, listMenu, [&window](QAction* action) {
      // Entries whose text names no scope leave the current one as it is.
      if (auto scope = delayScopeForMenuText(action->text().toStdString()))
        window.context().delayScope = *scope;
    });

  auto* quick = new QMenu(&window);
  quick->setObjectName(QuickMenuName);
  addSetEntries(window, quick);

  // One handler per id covers all the menus. The id is copied into the handler, since the loop
  // variable does not last.
  for (const auto* table : {&delaySetEntries(), &delayAdjustEntries()})
    for (const DelayMenuEntry& entry : *table)
      window.setCommandHandler(entry.id, [&window, id = entry.id] { runDelay(window, id); });
  // The quick menu's last line only shows the delay.
  window.setCommandHandler(cmd::QuickDelayShown, [] {});

  QObject::connect(&window, &MainWindow::rowLabelClicked, &window,
                   [&window](int, QPoint position) { showQuickDelayMenu(window, position); });
}

void showQuickDelayMenu(MainWindow& window, const QPoint& globalPosition) {
  EditorContext& context = window.context();
  // The quick menu has no aboutToShow handler of its own, so the scope is set here, before exec().
  context.delayScope = DelayScope::FocusedRow;
  const FrameEntry* entry = context.frames().at(focusedSelectedIndex(context.selection));
  QMenu* quick = quickDelayMenu(window);
  if (!entry || !quick) return;
  QAction* shown = window.action(cmd::QuickDelayShown);
  // The separator and delay line are added at the first opening only; later openings just change
  // the text.
  if (!quick->actions().contains(shown)) {
    quick->addSeparator();
    quick->addAction(shown);
  }
  shown->setText(QString::fromStdString(entry->delayText));
  // exec() returns once the menu has closed, so the focus goes back to the list after that.
  quick->exec(globalPosition);
  if (FrameListView* list = window.frameListView()) list->setFocus();
}

/*
 * Turns the plain lines of settingsMenuLines() into a QMenu and carries out the commands chosen in
 * it. An entry holds only a command id and gives it to the window, and the handlers registered by
 * installSettingsMenu() for those ids change the settings. An open menu is not updated after a
 * choice, because the next opening builds a new one.
 */
#include "ui/settings_menu_window.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QToolButton>

#include "app/settings_menu.h"
#include "common/command_ids.h"
#include "project/delay_dialog.h"
#include "ui/main_window.h"
#include "ui/output_group_window.h"
#include "ui/project_commands_qt.h"

namespace {
const char* const MenuName = "settingsMenu";

// Calls itself for a submenu, so lines may nest to any depth. An entry captures its id by value,
// as `lines` may be gone when the user clicks.
void addLines(MainWindow& window, QMenu* menu, const std::vector<SettingsMenuLine>& lines) {
  using Kind = SettingsMenuLine::Kind;
  for (const SettingsMenuLine& line : lines) {
    QString text = QString::fromStdString(line.text);
    switch (line.kind) {
      case Kind::Separator: menu->addSeparator(); break;
      case Kind::Submenu: addLines(window, menu->addMenu(text), line.lines); break;
      case Kind::Note: menu->addAction(text)->setEnabled(false); break;
      case Kind::Entry: {
        QAction* entry = menu->addAction(text);
        // Checkable only when checked, so an unchecked entry shows no empty box.
        entry->setCheckable(line.checked);
        entry->setChecked(line.checked);
        QObject::connect(entry, &QAction::triggered, &window,
                         [&window, id = line.id] { window.runCommand(id); });
        break;
      }
    }
  }
}

void runSettingsCommand(MainWindow& window, int id) {
  EditorContext& context = window.context();
  switch (runSettingsMenuCommand(id, context.settings(), context.output())) {
    case SettingsMenuFollowUp::AskDefaultDelay:
      if (std::optional<float> seconds = askDelay(&window))
        setDefaultFrameDelay(context.settings(), *seconds);
      break;
    case SettingsMenuFollowUp::DitherListChanged:
      // The group is looked up at run time and may be absent; the changed list then needs no
      // refresh here.
      if (auto* output = window.findChild<OutputGroupWindow*>()) output->refreshDitherList();
      break;
    case SettingsMenuFollowUp::MarginDialog:
    case SettingsMenuFollowUp::None: break;
  }
}
}  // namespace

QMenu* buildSettingsMenu(MainWindow& window) {
  // Direct children only, so a menu of the same name deeper in the window is left alone.
  if (QMenu* previous = window.findChild<QMenu*>(MenuName, Qt::FindDirectChildrenOnly))
    previous->deleteLater();
  auto* menu = new QMenu(&window);
  menu->setObjectName(MenuName);
  EditorContext& context = window.context();
  addLines(window, menu,
           settingsMenuLines(context.settings(), context.output(),
                             QSystemTrayIcon::isSystemTrayAvailable()));
  addProjectMenuEntries(window, menu);
  return menu;
}

void installSettingsMenu(MainWindow& window) {
  window.setCommandHandler(cmd::SettingsMenu, [&window] {
    QMenu* menu = buildSettingsMenu(window);
    QToolButton* button = window.toolButton(cmd::SettingsMenu);
    QPoint below = button ? button->mapToGlobal(button->rect().bottomLeft()) : QCursor::pos();
    // exec() returns only after the menu has closed.
    menu->exec(below);
  });
  // The loop relies on these command ids being consecutive; an id added between the two ends gets
  // this handler too.
  for (int id = cmd::FileNameBlank; id <= cmd::ProfileHigh; ++id)
    window.setCommandHandler(id, [&window, id] { runSettingsCommand(window, id); });
  for (int id = cmd::LanguageSystem; id <= cmd::LanguageEnglish; ++id)
    window.setCommandHandler(id, [&window, id] { runSettingsCommand(window, id); });
}

/*
 * Shows a tray icon for the window and brings the window back when it is clicked. show() builds
 * icon and menu once, and restoreWindow() only hides the icon, so it can be shown again. Qt's
 * parent links delete all of it with the window.
 */
#include "ui/tray_qt.h"

#include <QAction>
#include <QMenu>

#include "common/command_ids.h"
#include "common/translation.h"
#include "ui/main_window.h"

TrayIcon::TrayIcon(MainWindow& window) : QObject(&window), window_(window) {}

void TrayIcon::show() {
  if (!icon_) {
    icon_ = new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/program16.png")), this);
    icon_->setToolTip(QStringLiteral("Reravevodudedovod"));
    // The menu is made the first time the icon shows, and kept.
    menu_ = new QMenu(&window_);
    // The window's own actions are reused, so the menu runs the same commands.
    QAction* showWindow = window_.action(cmd::TrayShowWindow);
    showWindow->setText(QString::fromUtf8(tx("显示主窗口")));
    menu_->addAction(showWindow);
    menu_->addSeparator();
    QAction* quit = window_.action(cmd::TrayExit);
    quit->setText(QString::fromUtf8(tx("退出")));
    menu_->addAction(quit);
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
  }
  icon_->show();
}

bool TrayIcon::isShown() const { return icon_ && icon_->isVisible(); }

void TrayIcon::restoreWindow() {
  // Null when the icon was never shown.
  if (icon_) icon_->hide();
  window_.showNormal();
  window_.raise();
  window_.activateWindow();
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason) {
  // Other activations, such as a double or middle click, are ignored.
  if (reason == QSystemTrayIcon::Trigger) restoreWindow();
}

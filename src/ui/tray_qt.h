// The notification-area icon of a hidden main window: a left click brings
// the window back, its menu offers "显示主窗口" and "退出".
#pragma once

#include <QObject>
#include <QSystemTrayIcon>

class MainWindow;
class QMenu;

class TrayIcon : public QObject {
  Q_OBJECT
public:
  explicit TrayIcon(MainWindow& window);

  // Puts the icon into the notification area.
  void show();
  // Takes the icon out and restores the window.
  void restoreWindow();
  bool isShown() const;
  QMenu* menu() const { return menu_; }

private:
  void activated(QSystemTrayIcon::ActivationReason reason);
  MainWindow& window_;
  QSystemTrayIcon* icon_ = nullptr;
  QMenu* menu_ = nullptr;
};

// The keys the program routes itself before a control sees them, in the
// main window and its info window: Ctrl+A, Tab and Enter, Delete,
// Ctrl+arrows, F2, the focus on click; and the Escape and arrow routes that
// other windows (recorder, preview) plug in.
#pragma once

#include <QObject>
#include <functional>

class MainWindow;
class QKeyEvent;

class KeyRouter : public QObject {
  Q_OBJECT
public:
  // Installs itself on the application.
  explicit KeyRouter(MainWindow& window);
  ~KeyRouter() override;

  // Escape anywhere in the program; the focused widget is given. Runs before
  // the key is dispatched as usual.
  std::function<void(QWidget* focus)> escapeRoute;
  // Arrow keys outside the frame list; gives true when it took the key (the
  // recorder while it is the active window).
  std::function<bool(QWidget* focus, int key)> arrowRoute;

protected:
  bool eventFilter(QObject* target, QEvent* event) override;

private:
  bool routeKey(QWidget* focus, QKeyEvent* key);
  void focusOnClick(QWidget* target);
  MainWindow& window_;
};

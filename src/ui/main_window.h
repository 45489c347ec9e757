// The main window: a fixed 975 x 445 client area above the status bar, with
// the toolbar, the frame list and the places of the three settings groups.
// Every command reaches its handler through one table from command id to
// handler; the parts of the window install their handlers into it.
#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>

#include "ui/editor_context.h"

class QAction;
class QLabel;
class QListView;
class QMenu;
class QToolBar;
class QToolButton;
class FrameListModel;
class FrameListView;
class InfoWindow;
class TrayIcon;

class MainWindow : public QMainWindow {
  Q_OBJECT
public:
  explicit MainWindow(StartupRecord& record, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The shared state every command works on.
  EditorContext& context() { return context_; }

  // The command table. A handler set twice replaces the first; running an id
  // without a handler does nothing.
  void setCommandHandler(int id, std::function<void()> handler);
  bool hasCommandHandler(int id) const;
  void runCommand(int id);
  // When set, runCommand hands it the handler to run (the edit history
  // brackets the commands that change the list with it).
  std::function<void(int id, const std::function<void()>& handler)> aroundCommand;

  // The action of a toolbar or menu command (made on first use, triggering
  // runCommand(id)); enable or disable the command through it.
  QAction* action(int id);
  // The toolbar button of a toolbar command, or null.
  QToolButton* toolButton(int id);
  // Controls of the settings groups register under their ids so that the
  // shared rules (enabling, key routing) can find them.
  void registerControl(int id, QWidget* control);
  QWidget* control(int id) const;

  // The 975 x 445 client area: the groups are placed on it at their
  // coordinates. scrollBarHeight() is the H of those coordinates.
  QWidget* clientArea() const { return client_; }
  int scrollBarHeight() const;

  FrameListView* frameListView() const { return listView_; }
  FrameListModel* frameListModel() const { return model_; }
  // The frame list's pop-up menu and its four delay sub-menus (scope 1 to 4:
  // "选中图片延迟", "全部图片延迟", "过渡图片延迟", "非过渡图片延迟"),
  // which the delay menus fill.
  QMenu* frameListMenu() const { return listMenu_; }
  QMenu* delaySubMenu(int scope) const;

  // The selection as rows; setSelection also updates context().selection.
  FrameSelection selection() const;
  void setSelection(const FrameSelection& selection);
  // Selects every row and keeps it visible while the list has no focus.
  void selectAllFrames();

  // Status bar parts 0 to 2.
  void setStatusText(int part, const QString& text);
  QString statusText(int part) const;

  // A long job runs: the window takes no input (the job's own window may).
  void setJobRunning(bool running);
  bool jobRunning() const { return jobRunning_; }

  // Parts 0 and 2 (frame count, animation length), the empty-list hint and
  // the commands that need frames. Runs after every change of the rows, so
  // whatever changed the list (an add, an import, a transition, a removal,
  // a delay) the status bar follows.
  void refreshFrameCount();
  // Toolbar states and status bar part 1 for the current selection; then
  // selectionChanged() for the caption controls.
  void refreshSelectionControls();

  InfoWindow* infoWindow() const { return info_; }

  // Files dropped on the window, in drop order (set by the frame commands).
  std::function<void(const std::vector<std::string>& paths)> onFilesDropped;
  // A single video file dropped on the window (set by the video import).
  std::function<void(const std::string& path)> openVideoImport;

  // The orderly exit: hide, save the remembered folders, delete the image
  // files in the WorkFolder, then onExit (the program quits its event loop).
  void exitApplication();
  std::function<void()> onExit;
  // The exit the person asks for (closing the window, the tray's exit):
  // confirmExit may stop it (it says false), then the orderly exit.
  void requestExit();
  std::function<bool()> confirmExit;
  // Closing the window hides it to the notification area when the setting
  // says so and the desktop has one; otherwise it exits (a hidden window with
  // no icon to bring it back would be lost).
  bool closeHidesToTray() const;
  // Whether the desktop has a notification area (replaceable for tests).
  std::function<bool()> trayAvailable;
  TrayIcon* tray() const { return tray_; }

signals:
  // After the selection changed and the toolbar followed it.
  void selectionChanged();
  // After the FrameList's rows changed (added, removed, moved, reset).
  void framesChanged();
  // A click on the label of the only selected row (the quick delay menu).
  void rowLabelClicked(int row, QPoint globalPosition);

protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void buildToolbar();
  void buildFrameList();
  void buildListMenu();
  void buildStatusBar();
  void showListMenu(QPoint globalPosition);
  void updateListMenuStates();

  EditorContext context_;
  std::map<int, std::function<void()>> handlers_;
  std::map<int, QAction*> actions_;
  std::map<int, QWidget*> controls_;
  QWidget* client_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  FrameListView* listView_ = nullptr;
  FrameListModel* model_ = nullptr;
  QLabel* emptyHint_ = nullptr;
  QMenu* listMenu_ = nullptr;
  QMenu* delayMenus_[5] = {};
  QMenu* transitionMenu_ = nullptr;
  QLabel* statusParts_[3] = {};
  InfoWindow* info_ = nullptr;
  TrayIcon* tray_ = nullptr;
  bool jobRunning_ = false;
  bool exiting_ = false;
  bool selectionRefreshPending_ = false;
};

/*
 * Builds the window once in its constructor and then keeps toolbar, menu, status bar and hint in
 * step with the frames and the selection. Toolbar, menu and shortcut commands go through
 * runCommand, which looks up the handler and does nothing while jobRunning_ is set. Row changes
 * arrive as rowsChangedByFrameList and lead to refreshFrameCount; selection changes lead to
 * refreshSelectionControls, which stores the selection in context_ before it works out the states.
 * Closing runs through closeEvent to the tray or to requestExit and exitApplication.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QToolButton>

#include "app/orderly_exit.h"
#include "common/command_ids.h"
#include "common/text.h"
#include "common/translation.h"
#include "net/vendor.h"
#include "platform/folders.h"
#include "project/frame_delay.h"
#include "project/status_texts.h"
#include "ui/control_states.h"
#include "ui/frame_list_model_qt.h"
#include "ui/frame_list_view_qt.h"
#include "ui/info_window.h"
#include "ui/toolbar_table.h"
#include "ui/tray_qt.h"

namespace {
constexpr int ClientWidth = 975;
constexpr int ClientHeight = 445;
const char* const ProgramName = "Reravevodudedovod";

QString qs(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

MainWindow::MainWindow(StartupRecord& record, QWidget* parent)
    : QMainWindow(parent), context_(record) {
  setWindowTitle(qs(format("%s(V%s)", ProgramName, programVersionText().c_str())));
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/program%1.png").arg(size), QSize(size, size));
  setWindowIcon(icon);
  setAcceptDrops(true);
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("clientArea"));
  client_->setFixedSize(ClientWidth, ClientHeight);
  setCentralWidget(client_);
  // The order matters: the refresh calls further down use the status labels, the model, the list
  // view and the empty hint, so the builders have to run first.
  buildToolbar();
  buildFrameList();
  buildListMenu();
  buildStatusBar();
  info_ = new InfoWindow(this);
  tray_ = new TrayIcon(*this);
  trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  setCommandHandler(cmd::TrayShowWindow, [this] { tray_->restoreWindow(); });
  setCommandHandler(cmd::TrayExit, [this] { requestExit(); });
  // The accelerator: Ctrl+D removes every frame.
  auto* removeAll = new QShortcut(QKeySequence(QStringLiteral("Ctrl+D")), this);
  // Goes through runCommand like the menu entry, so the shortcut also stops during a job and also
  // passes through aroundCommand.
  connect(removeAll, &QShortcut::activated, this, [this] { runCommand(cmd::RemoveAll); });
  refreshFrameCount();
  refreshSelectionControls();
  // Not resizable: the client keeps its size, the status bar sits below it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  layout()->setSpacing(0);
  layout()->setContentsMargins(0, 0, 0, 0);
  setWindowFlag(Qt::WindowMaximizeButtonHint, false);
}

MainWindow::~MainWindow() = default;

void MainWindow::setCommandHandler(int id, std::function<void()> handler) {
  handlers_[id] = std::move(handler);
}

bool MainWindow::hasCommandHandler(int id) const { return handlers_.count(id) != 0; }

void MainWindow::runCommand(int id) {
  // A job's worker reads the list: no command may change it meanwhile.
  if (jobRunning_) return;
  auto found = handlers_.find(id);
  if (found == handlers_.end() || !found->second) return;
  // aroundCommand gets the handler by reference and has to call it itself, or the command does not
  // run. The reference points into handlers_, where adding other ids does not move it.
  if (aroundCommand) aroundCommand(id, found->second);
  else found->second();
}

QAction* MainWindow::action(int id) {
  // operator[] puts a null entry in the map for a new id and made refers to that slot, so the
  // assignment below stores the action. Toolbar and menu thus share one QAction per id, and
  // disabling it greys it out wherever it is shown.
  QAction*& made = actions_[id];
  if (!made) {
    made = new QAction(this);
    made->setData(id);
    connect(made, &QAction::triggered, this, [this, id] { runCommand(id); });
  }
  return made;
}

QToolButton* MainWindow::toolButton(int id) {
  // An id without a toolbar button gives null, yet action(id) still makes its action. Needs
  // toolbar_, so it cannot be called before buildToolbar.
  return qobject_cast<QToolButton*>(toolbar_->widgetForAction(action(id)));
}

void MainWindow::registerControl(int id, QWidget* control) { controls_[id] = control; }

QWidget* MainWindow::control(int id) const {
  auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

int MainWindow::scrollBarHeight() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

void MainWindow::buildToolbar() {
  toolbar_ = new QToolBar(client_);
  toolbar_->setObjectName(QStringLiteral("toolbar"));
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  toolbar_->setIconSize(QSize(32, 32));
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  toolbar_->setGeometry(0, 0, ClientWidth, 60);
  for (const ToolbarEntry& entry : ToolbarEntries) {
    if (entry.command == 0) {
      toolbar_->addSeparator();
      continue;
    }
    QAction* command = action(entry.command);
    command->setText(QString::fromUtf8(tx(entry.text)));
    command->setIcon(QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(entry.icon))));
    command->setEnabled(entry.enabled);
    command->setToolTip(entry.tooltip ? QString::fromUtf8(tx(entry.tooltip)) : QString());
    toolbar_->addAction(command);
    if (QWidget* button = toolbar_->widgetForAction(command)) {
      button->setMinimumWidth(60);
      button->setMaximumWidth(64);
      button->setObjectName(QStringLiteral("tool%1").arg(entry.command));
      // Only four buttons have a tooltip; Qt would show the others' texts.
      if (!entry.tooltip) button->installEventFilter(this);
    }
  }
}

void MainWindow::buildFrameList() {
  int h = scrollBarHeight();
  listView_ = new FrameListView(client_);
  listView_->setObjectName(QStringLiteral("frameList"));
  listView_->setGeometry(1, 62, 972, h + 111);
  model_ = new FrameListModel(context_.frames(), context_.thumbnails, this);
  listView_->setModel(model_);
  emptyHint_ = new QLabel(listView_->viewport());
  emptyHint_->setObjectName(QStringLiteral("emptyListHint"));
  // The hint is a picture of its words: one for each language.
  emptyHint_->setPixmap(QPixmap(currentLanguage() == Language::English
                                    ? QStringLiteral(":/icons/empty_hint_en.png")
                                    : QStringLiteral(":/icons/empty_hint.png")));
  // Centres the 233 x 42 hint in the 972 x (h + 111) list: (972 - 233) / 2 is 369 in whole
  // numbers, and (h + 111 - 42) / 2 is the y used here, 43 for h = 17.
  emptyHint_->setGeometry(369, (h + 69) / 2, 233, 42);
  // Mouse events pass to the viewport below, so a double click on the hint counts as one on the
  // empty area and can add images.
  emptyHint_->setAttribute(Qt::WA_TransparentForMouseEvents);

  connect(listView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { refreshSelectionControls(); });
  connect(model_, &FrameListModel::rowsChangedByFrameList, this, [this] {
    refreshFrameCount();
    emit framesChanged();
  });
  connect(listView_, &FrameListView::contextMenuAt, this, &MainWindow::showListMenu);
  connect(listView_, &FrameListView::labelClicked, this, &MainWindow::rowLabelClicked);
  connect(listView_, &FrameListView::emptyAreaDoubleClicked, this,
          [this] { runCommand(cmd::AddImages); });
  // A double click on a frame opens its file with the desktop's program.
  connect(listView_, &FrameListView::rowDoubleClicked, this, [this] {
    const FrameEntry* entry = context_.frames().at(selectedIndex(selection()));
    if (entry) openWithDesktop(entry->sourcePath);
  });
}

QMenu* MainWindow::delaySubMenu(int scope) const {
  // Slot 0 of delayMenus_ is never filled, so a scope serves as the index as it is; outside 1 to 4
  // the caller gets null.
  return scope >= 1 && scope <= 4 ? delayMenus_[scope] : nullptr;
}

void MainWindow::buildListMenu() {
  listMenu_ = new QMenu(this);
  listMenu_->setObjectName(QStringLiteral("frameListMenu"));
  auto add = [this](QMenu* menu, int id, const char* text) {
    QAction* entry = action(id);
    entry->setText(QString::fromUtf8(text));
    menu->addAction(entry);
  };
  add(listMenu_, cmd::MenuAddImages, tx("添加图片"));
  add(listMenu_, cmd::MenuInsertImages, tx("插入图片"));
  listMenu_->addSeparator();
  add(listMenu_, cmd::MenuRemoveSelected, tx("移除选中"));
  add(listMenu_, cmd::RemoveAll, tx("移除全部\tCtrl+D"));
  listMenu_->addSeparator();
  delayMenus_[1] = listMenu_->addMenu(QString::fromUtf8(tx("选中图片延迟")));
  delayMenus_[2] = listMenu_->addMenu(QString::fromUtf8(tx("全部图片延迟")));
  listMenu_->addSeparator();
  transitionMenu_ = listMenu_->addMenu(QString::fromUtf8(tx("向后添加过渡动画")));
  for (int n = 1; n <= 9; ++n) {
    // The nine ids must be consecutive: n = 1 gives AddTransitions1 and n = 9 gives
    // AddTransitions1 + 8.
    QAction* entry = action(cmd::AddTransitions1 + n - 1);
    entry->setText(QString::fromUtf8(tx("加 %1 帧")).arg(n));
    transitionMenu_->addAction(entry);
  }
  add(listMenu_, cmd::RemoveTransitions, tx("删除所有过渡动画"));
  listMenu_->addSeparator();
  delayMenus_[3] = listMenu_->addMenu(QString::fromUtf8(tx("过渡图片延迟")));
  delayMenus_[4] = listMenu_->addMenu(QString::fromUtf8(tx("非过渡图片延迟")));
  listMenu_->addSeparator();
  add(listMenu_, cmd::RemoveOdd, tx("移除图片1, 3, 5, 7, 9, ..."));
  add(listMenu_, cmd::RemoveEven, tx("移除图片2, 4, 6, 8, 10, ..."));
  listMenu_->addSeparator();
  const char* arrange[] = {tx("文字全部排列到左侧上方 ↖"), tx("文字全部排列到左侧下方 ↙"),
                           tx("文字全部排列到右侧上方 ↗"), tx("文字全部排列到右侧下方 ↘"),
                           tx("文字全部排列到中间下方 ＿")};
  // The texts are matched to ids by position, so their order has to follow the five ids from
  // CaptionsTopLeft on. updateListMenuStates walks the same range up to CaptionsCentreBottom.
  for (int i = 0; i < 5; ++i) add(listMenu_, cmd::CaptionsTopLeft + i, arrange[i]);
}

void MainWindow::updateListMenuStates() {
  ListMenuStates states =
      listMenuStates(context_.frames(), context_.selection, context_.caption.enabled);
  action(cmd::MenuAddImages)->setEnabled(states.addImages);
  action(cmd::MenuInsertImages)->setEnabled(states.insertImages);
  action(cmd::MenuRemoveSelected)->setEnabled(states.removeSelected);
  action(cmd::RemoveAll)->setEnabled(states.removeAll);
  delayMenus_[1]->menuAction()->setEnabled(states.selectedDelay);
  delayMenus_[2]->menuAction()->setEnabled(states.allDelay);
  transitionMenu_->menuAction()->setEnabled(states.addTransitions);
  action(cmd::RemoveTransitions)->setEnabled(states.removeTransitions);
  delayMenus_[3]->menuAction()->setEnabled(states.transitionDelay);
  delayMenus_[4]->menuAction()->setEnabled(states.ordinaryDelay);
  action(cmd::RemoveOdd)->setEnabled(states.removeOddEven);
  action(cmd::RemoveEven)->setEnabled(states.removeOddEven);
  for (int id = cmd::CaptionsTopLeft; id <= cmd::CaptionsCentreBottom; ++id)
    action(id)->setEnabled(states.arrangeCaptions);
}

void MainWindow::showListMenu(QPoint globalPosition) {
  // The states are worked out just before the menu opens, so changes to the frames or captions
  // need not update the menu as they happen.
  updateListMenuStates();
  listMenu_->popup(globalPosition);
}

void MainWindow::buildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("statusBar"));
  bar->setSizeGripEnabled(false);
  bar->setMinimumHeight(19);
  // The parts end at x = 130, 812 and 975, which makes them 130, 682 and 163 wide. Each label gets
  // 4 less: 126, 678 and 159.
  const int widths[] = {130, 812 - 130, ClientWidth - 812};
  for (int part = 0; part < 3; ++part) {
    statusParts_[part] = new QLabel(bar);
    statusParts_[part]->setObjectName(QStringLiteral("statusPart%1").arg(part));
    statusParts_[part]->setFixedWidth(widths[part] - 4);
    bar->addWidget(statusParts_[part], part == 2 ? 1 : 0);
  }
  bar->setFixedHeight(std::max(19, bar->sizeHint().height()));
  setStatusText(0, QString::fromUtf8(tx("0 张图片")));
  setStatusText(2, QString::fromUtf8(tx("动画长度: 00:00:00.0")));
}

void MainWindow::setStatusText(int part, const QString& text) {
  if (part >= 0 && part < 3) statusParts_[part]->setText(text);
}

QString MainWindow::statusText(int part) const {
  return part >= 0 && part < 3 ? statusParts_[part]->text() : QString();
}

FrameSelection MainWindow::selection() const {
  FrameSelection selection;
  // selectedIndexes() comes in no fixed order; sorting gives callers ascending rows, so front() is
  // the lowest selected one.
  for (const QModelIndex& index : listView_->selectionModel()->selectedIndexes())
    selection.selected.push_back(index.row());
  std::sort(selection.selected.begin(), selection.selected.end());
  QModelIndex current = listView_->selectionModel()->currentIndex();
  selection.focused = current.isValid() ? current.row() : -1;
  return selection;
}

void MainWindow::setSelection(const FrameSelection& selection) {
  QItemSelectionModel* model = listView_->selectionModel();
  QItemSelection rows;
  for (int row : selection.selected)
    if (row >= 0 && row < model_->rowCount()) rows.select(model_->index(row), model_->index(row));
  // With the selection model silent, the steps below do not each trigger refreshSelectionControls.
  // The view hears nothing either, which is why the viewport is repainted by hand and the refresh
  // is called once at the end.
  QSignalBlocker quiet(model);
  model->clearSelection();
  // NoUpdate moves the focus mark without touching the selection. clearSelection leaves the
  // current index as it was, so a focused value that fits no row has to clear it explicitly.
  if (selection.focused >= 0 && selection.focused < model_->rowCount())
    model->setCurrentIndex(model_->index(selection.focused), QItemSelectionModel::NoUpdate);
  else
    model->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  model->select(rows, QItemSelectionModel::Select);
  quiet.unblock();
  listView_->viewport()->update();
  refreshSelectionControls();
}

void MainWindow::selectAllFrames() {
  FrameSelection all;
  for (int row = 0; row < model_->rowCount(); ++row) all.selected.push_back(row);
  all.focused = selection().focused;
  setSelection(all);
}

void MainWindow::setJobRunning(bool running) {
  jobRunning_ = running;
  // Only the client area is disabled; drops and shortcuts reach the window itself and are stopped
  // by separate checks of jobRunning_.
  client_->setEnabled(!running);
  // jobRunning_ is already false here; otherwise refreshSelectionControls would only set the
  // pending flag again and return.
  if (!running && selectionRefreshPending_) refreshSelectionControls();
}

void MainWindow::refreshFrameCount() {
  // The model's rows, not the FrameList: a worker may be adding to it.
  FrameCountStates states = frameCountStates(model_->rowCount());
  setStatusText(0, qs(frameCountText(model_->rowCount())));
  setStatusText(2, qs(animationLengthText(model_->rowCount(), model_->totalDelay())));
  for (int id : {cmd::Preview, cmd::ExportGif, cmd::ExportMp4}) action(id)->setEnabled(states.haveFrames);
  // The button is registered from outside the window, so the first call, made by the constructor,
  // can find none.
  if (QWidget* button = control(cmd::ExportGifButton)) button->setEnabled(states.haveFrames);
  emptyHint_->setVisible(states.showEmptyHint);
}

void MainWindow::refreshSelectionControls() {
  // A job's worker may be changing the FrameList; catch up when it is done.
  if (jobRunning_) {
    selectionRefreshPending_ = true;
    return;
  }
  selectionRefreshPending_ = false;
  FrameSelection current = selection();
  // A single selected row that lost the focus mark gets it back, so that
  // insert and the quick delay menu act on it.
  if (current.selected.size() == 1 && current.focused != current.selected.front()) {
    // Rows {3} with focus 5 become rows {3} with focus 3. NoUpdate keeps the selection, and the
    // local copy is corrected too because it is what gets stored and evaluated.
    QSignalBlocker quiet(listView_->selectionModel());
    listView_->selectionModel()->setCurrentIndex(model_->index(current.selected.front()),
                                                 QItemSelectionModel::NoUpdate);
    current.focused = current.selected.front();
  }
  // Stored before the states are computed and the signal is sent, so receivers of selectionChanged
  // find the new selection in the context.
  context_.selection = current;
  SelectionControlStates states =
      selectionControlStates(context_.frames(), current, context_.caption.enabled);
  action(cmd::RemoveImages)->setEnabled(states.removeImages);
  action(cmd::MoveLeft)->setEnabled(states.moveLeft);
  action(cmd::MoveRight)->setEnabled(states.moveRight);
  if (current.selected.empty()) {
    setStatusText(1, QString());
  } else if (current.selected.size() == 1) {
    const FrameEntry* entry = context_.frames().at(current.selected.front());
    if (entry) setStatusText(1, qs(selectedImageInfoText(entry->sourcePath)));
  } else {
    setStatusText(1, qs(selectionCountText(static_cast<int>(current.selected.size()))));
  }
  emit selectionChanged();
}

void MainWindow::exitApplication() {
  if (exiting_) return;
  // Set before anything else and not reset, so a second exit request, such as a close event during
  // the shutdown, returns at once.
  exiting_ = true;
  hide();
  info_->hide();
  finishSession(context_.settings(), context_.paths());
  if (onExit) onExit();
}

void MainWindow::requestExit() {
  // exiting_ is tested first so that no second question is asked during the exit. Without a
  // confirmExit the exit goes ahead.
  if (exiting_ || (confirmExit && !confirmExit())) return;
  exitApplication();
}

bool MainWindow::closeHidesToTray() const {
  return context_.record.settings.closeButtonAction != 0 && trayAvailable && trayAvailable();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The event is refused in both cases: hiding and exiting are done here, and Qt must not close
  // the window on its own, which matters when confirmExit says no.
  event->ignore();
  if (closeHidesToTray()) {
    hide();
    tray_->show();
  } else {
    requestExit();
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip) return true;
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls() && !jobRunning_) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  // Links that are not local files are skipped, so the handler can receive an empty list.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  event->acceptProposedAction();
  // Checked again here because a job can start between entering and dropping.
  if (onFilesDropped && !jobRunning_) onFilesDropped(paths);
}

void MainWindow::changeEvent(QEvent* event) {
  // The base class goes first. ActivationChange is sent on losing the front as well, so
  // isActiveWindow() tells the two apart.
  QMainWindow::changeEvent(event);
  // Coming to the front gives the keyboard to the frame list.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) listView_->setFocus();
}

/*
 * Carries the engine's requests to the user interface and returns the answers. The object
 * registers itself as the program's services for its lifetime, and every message box, notice and
 * status text passes through onUiThread(), which runs the work at once or queues it to anchor_'s
 * thread. Questions block the caller until answered; notices and status texts do not. The object
 * therefore has to be created on the user-interface thread.
 */
#include "ui/gui_services_qt.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <cstdio>
#include <unistd.h>

#include "platform/run_folder.h"
#include "ui/dialog_owner_qt.h"
#include "ui/info_window.h"
#include "ui/main_window.h"

namespace {
QMessageBox::Icon boxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
  }
}

struct ButtonChoice {
  QMessageBox::StandardButton button;
  int result;
};

// The order matters: showMessageBox() gives the first custom label to the first choice here, the
// second label to the second, and so on.
std::vector<ButtonChoice> buttonsFor(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::OkCancel:
      return {{QMessageBox::Ok, ResultOk}, {QMessageBox::Cancel, ResultCancel}};
    case MessageButtons::YesNo:
      return {{QMessageBox::Yes, ResultYes}, {QMessageBox::No, ResultNo}};
    case MessageButtons::YesNoCancel:
      return {{QMessageBox::Yes, ResultYes},
              {QMessageBox::No, ResultNo},
              {QMessageBox::Cancel, ResultCancel}};
    default: return {{QMessageBox::Ok, ResultOk}};
  }
}

// Closing the box without a button counts as its cancel (or its only) answer.
int closedResult(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::YesNo: return ResultNo;
    case MessageButtons::Ok: return ResultOk;
    default: return ResultCancel;
  }
}
}  // namespace

GuiServices::GuiServices() { setServices(this); }

GuiServices::~GuiServices() { setServices(nullptr); }

void GuiServices::setWindow(MainWindow* window) {
  window_ = window;
  // Without a window the waiting notices are kept for the next one.
  if (!window) return;
  for (const QString& notice : pendingNotices_) window->infoWindow()->appendInfo(notice);
  pendingNotices_.clear();
}

void GuiServices::setMessageHandler(std::function<int(const MessageRequest&)> handler) {
  messageHandler_ = std::move(handler);
}

void GuiServices::setEndHandler(std::function<void(int)> handler) {
  endHandler_ = std::move(handler);
}

void GuiServices::onUiThread(const std::function<void()>& task, bool wait) {
  // Waiting on a call queued to the own thread would never end, so the task runs directly.
  if (QThread::currentThread() == anchor_.thread()) {
    task();
    return;
  }
  // Without waiting, the task runs after the caller has moved on, so such tasks have to capture
  // their data by value.
  QMetaObject::invokeMethod(&anchor_, task,
                            wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

int GuiServices::showMessageBox(const MessageRequest& request) {
  if (messageHandler_) return messageHandler_(request);
  // The box belongs to the window that asked, so it opens above it.
  QWidget* owner = dialogOwner(window_.data());
  QMessageBox box(boxIcon(request.icon), QString::fromStdString(request.title),
                  QString::fromStdString(request.text), QMessageBox::NoButton, owner);
  std::vector<ButtonChoice> choices = buttonsFor(request.buttons);
  for (size_t i = 0; i < choices.size(); ++i) {
    QAbstractButton* button = box.addButton(choices[i].button);
    // Fewer labels than buttons is fine; the remaining buttons keep Qt's standard text.
    if (i < request.buttonLabels.size())
      button->setText(QString::fromStdString(request.buttonLabels[i]));
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // Buttons are compared by identity, so custom labels do not affect the result. Without a clicked
  // button the answer comes from closedResult().
  for (const ButtonChoice& choice : choices)
    if (clicked && clicked == box.button(choice.button)) return choice.result;
  return closedResult(request.buttons);
}

int GuiServices::showMessage(const MessageRequest& request) {
  int result = ResultCancel;
  // Capturing by reference works because this call waits.
  onUiThread([&] { result = showMessageBox(request); }, true);
  return result;
}

void GuiServices::appendNotice(const std::string& text) {
  QString notice = QString::fromStdString(text);
  onUiThread([this, notice] {
    // The window is tested when the task runs, not when it is queued. QPointer turns null once the
    // window is destroyed, so late notices go to the pending list.
    if (window_) window_->infoWindow()->appendInfo(notice);
    else pendingNotices_.append(notice);
  }, false);
}

void GuiServices::setStatusPart(int part, const std::string& text) {
  QString value = QString::fromStdString(text);
  onUiThread([this, part, value] {
    // A status text without a window is dropped, unlike a notice.
    if (window_) window_->setStatusText(part, value);
  }, false);
}

void GuiServices::endProgram(int exitCode) {
  if (endHandler_) endHandler_(exitCode);
  releaseAllRunFolders();
  // _exit() skips stdio's flushing, exit handlers and destructors, so whatever must still happen
  // is done before it. Its mask keeps the low 8 bits: -1 ends as 255.
  std::fflush(stdout);
  std::fflush(stderr);
  // Leave at once, from whichever thread: the Part's "end the process".
  _exit(exitCode & 0xff);
}

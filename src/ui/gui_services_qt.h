// The engine's services in the windowed program: message boxes (with the
// engine's button labels), notices into the info window, status bar parts
// and the end of the program, always carried out on the user-interface
// thread. A worker that asks a question waits for the answer.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "common/services.h"

class MainWindow;

class GuiServices : public Services {
public:
  GuiServices();
  ~GuiServices() override;

  // Notices and status texts go to this window; notices that came before it
  // are shown when it is set.
  void setWindow(MainWindow* window);
  // Answers message boxes instead of showing them (tests); runs on the
  // user-interface thread.
  void setMessageHandler(std::function<int(const MessageRequest&)> handler);
  // Replaces the end of the process (tests); must not return either.
  void setEndHandler(std::function<void(int)> handler);

  int showMessage(const MessageRequest& request) override;
  void appendNotice(const std::string& text) override;
  void setStatusPart(int part, const std::string& text) override;
  [[noreturn]] void endProgram(int exitCode) override;

private:
  // Runs `task` on the user-interface thread; waits when `wait` is set.
  void onUiThread(const std::function<void()>& task, bool wait);
  int showMessageBox(const MessageRequest& request);

  QObject anchor_;  // lives on the user-interface thread
  QPointer<MainWindow> window_;
  QStringList pendingNotices_;
  std::function<int(const MessageRequest&)> messageHandler_;
  std::function<void(int)> endHandler_;
};

// A main window for widget tests: an isolated user (settings store, folders),
// the GUI services with message boxes answered by the test, file dialogs
// answered by the test, and the window's commands installed as the program
// installs them.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "app/startup.h"
#include "common/services.h"
#include "platform/file_dialogs.h"
#include "support/temp_environment.h"

class GuiServices;
class KeyRouter;
class MainWindow;

// Answers the dialogs from queues; an empty queue cancels. Records requests.
class ScriptedFileDialogs : public FileDialogs {
public:
  struct Selection {
    std::string folder;
    std::vector<std::string> names;
  };
  std::deque<Selection> openFilesAnswers;
  std::deque<std::string> openFileAnswers;
  std::deque<std::string> saveFileAnswers;
  std::deque<int> saveFilterAnswers;  // the file type chosen; empty: the one proposed
  std::vector<FileDialogRequest> requests;

  bool askSaveFile(const FileDialogRequest& request, std::string& path, int& filterIndex) override;
  bool askOpenFile(const FileDialogRequest& request, std::string& path) override;
  bool askOpenFiles(const FileDialogRequest& request, std::string& folder,
                    std::vector<std::string>& names) override;
};

struct WindowFixture {
  WindowFixture();
  ~WindowFixture();

  // The frame list's rows as shown: the label of each.
  std::vector<std::string> rowLabels() const;
  // The FrameList's source paths in order.
  std::vector<std::string> framePaths() const;
  std::string status(int part) const;
  std::string registryText() const;
  std::string infoText() const;
  // Chooses these files in the next multi-select dialog and runs `command`.
  void addThroughDialog(const std::vector<std::string>& paths, int command);
  void select(const std::vector<int>& rows, int focused = -1);

  IsolatedUser user;
  std::string folder;  // for the test's own files
  StartupRecord record;
  ScriptedFileDialogs dialogs;
  std::unique_ptr<GuiServices> services;
  std::unique_ptr<MainWindow> window;
  KeyRouter* keys = nullptr;
  std::vector<MessageRequest> messages;
  int answer = 1;  // returned by every message box (ResultOk)
  int exitCalls = 0;
};

// A photograph-like JPEG (gradient and noise) of the given size.
std::string makePhoto(const std::string& folder, const std::string& name, int width, int height);

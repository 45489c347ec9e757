/*
 * Checks what the choose functions do around a file dialog: which request they hand over, and what
 * they make of the answer. A fake dialog is installed as the program-wide one, its answers are set
 * as plain fields, and the test then calls a choose function and looks at both the request kept by
 * the fake and the caller's variables. The recording services stand by to collect the message
 * shown for a path that is too long. The fake has to be installed before the call and stay alive
 * until it is taken out again.
 */
#include "platform/file_dialogs.h"

#include <gtest/gtest.h>

#include "support/recording_services.h"

namespace {
// Gives the same answer to every dialog and keeps what it was asked.
struct FixedDialogs : FileDialogs {
  std::string path, folder;
  std::vector<std::string> names;
  bool accept = true;
  // The request of the latest call; an earlier one is overwritten.
  FileDialogRequest asked;
  bool askSaveFile(const FileDialogRequest& r, std::string& p, int& index) override {
    asked = r;
    p = path;
    // Differs from the 1 the save test passes in, so the test can see that the dialog's choice
    // reaches the caller.
    index = 2;
    return accept;
  }
  bool askOpenFile(const FileDialogRequest& r, std::string& p) override {
    asked = r;
    p = path;
    return accept;
  }
  bool askOpenFiles(const FileDialogRequest& r, std::string& f, std::vector<std::string>& n) override {
    asked = r;
    f = folder;
    n = names;
    return accept;
  }
};

// Installs the dialogs for one scope. Declared after the FixedDialogs it points to, it is
// destroyed first, so the global pointer is cleared while its object still exists, even when an
// ASSERT leaves the test early.
struct Installed {
  explicit Installed(FileDialogs* d) { setFileDialogs(d); }
  ~Installed() { setFileDialogs(nullptr); }
};
}  // namespace

TEST(FileDialogs, SaveRemembersTheFolderAndGivesTheChosenType) {
  RecordingServices services;
  FixedDialogs dialogs;
  Installed installed(&dialogs);
  dialogs.path = "/home/u/out/a.gif";
  std::string folder = "/home/u/start", path = "proposal.gif";
  int index = 1;
  ASSERT_EQ(chooseSaveFile("gif动态图保存到", {{"gif动态图 (*.gif)", "*.gif"}}, &index, "gif", folder, path), 1);
  EXPECT_EQ(path, "/home/u/out/a.gif");
  EXPECT_EQ(folder, "/home/u/out");
  EXPECT_EQ(index, 2);
  EXPECT_EQ(dialogs.asked.folder, "/home/u/start");
  EXPECT_EQ(dialogs.asked.path, "proposal.gif");
  EXPECT_EQ(dialogs.asked.defaultExtension, "gif");
}

TEST(FileDialogs, CancelChangesNothingAndNoDialogsCancels) {
  RecordingServices services;
  std::string folder = "/keep", path = "kept";
  // Nothing is installed yet at this point, and the result is the same 0 as for a cancelled
  // dialog.
  EXPECT_EQ(chooseOpenFile("选择图片", {}, folder, path), 0);
  FixedDialogs dialogs;
  dialogs.accept = false;
  Installed installed(&dialogs);
  // The fake overwrites its path argument with an empty string even when it refuses, so "kept"
  // survives only if a cancelled answer is thrown away.
  EXPECT_EQ(chooseOpenFile("选择图片", {}, folder, path), 0);
  EXPECT_EQ(folder, "/keep");
  EXPECT_EQ(path, "kept");
  // Without filters the dialog offers every file.
  ASSERT_EQ(dialogs.asked.filters.size(), 1u);
  EXPECT_EQ(dialogs.asked.filters[0].pattern, "*.*");
}

TEST(FileDialogs, OpenFilesGivesFullPathsInOrderAndRefusesALongOne) {
  RecordingServices services;
  FixedDialogs dialogs;
  Installed installed(&dialogs);
  dialogs.folder = "/pics";
  dialogs.names = {"b.jpg", "a.jpg", "c.png"};
  std::string folder;
  std::vector<std::string> list;
  ASSERT_EQ(chooseOpenFiles("选择图片 - 支持多选", {}, folder, list), 1);
  EXPECT_EQ(list, (std::vector<std::string>{"/pics/b.jpg", "/pics/a.jpg", "/pics/c.png"}));
  EXPECT_EQ(folder, "/pics");

  // The second path has 6 + 260 + 4 = 270 characters with its folder, over the limit of 259. The
  // good one before it is already in the list when the call fails, and stays there.
  dialogs.names = {"ok.jpg", std::string(260, 'x') + ".jpg"};
  list.clear();
  EXPECT_EQ(chooseOpenFiles("选择图片 - 支持多选", {}, folder, list), 0);
  EXPECT_EQ(list, (std::vector<std::string>{"/pics/ok.jpg"}));
  ASSERT_EQ(services.messages().size(), 1u);
  // rfind with position 0 looks only at the start, so this reads as "begins with" and leaves the
  // rest of the message open.
  EXPECT_EQ(services.messages()[0].text.rfind("文件路径长度不能大于 259 个字符！", 0), 0u);
}

TEST(FileDialogs, ASingleChosenPathOverTheLimitIsRefusedAndEmptied) {
  RecordingServices services;
  FixedDialogs dialogs;
  Installed installed(&dialogs);
  // 3 + 300 + 4 = 307 characters. The folder is still remembered although the path is refused and
  // emptied.
  dialogs.path = "/d/" + std::string(300, 'n') + ".png";
  std::string folder, path = "old";
  EXPECT_EQ(chooseOpenFile("选择图片", {}, folder, path), 0);
  EXPECT_EQ(path, "");
  EXPECT_EQ(folder, "/d");
  ASSERT_EQ(services.messages().size(), 1u);
}

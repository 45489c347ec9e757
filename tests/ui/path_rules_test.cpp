/*
 * Pins down the path limit: 259 passes and 260 is refused, counted in GBK bytes, so a Chinese
 * character takes two. acceptChosenPath checks the folder, stores it, then checks the whole path,
 * so which check failed decides whether the remembered folder changes. Messages reach a
 * RecordingServices object that is not passed in, so it must exist before the call. Listing a
 * folder keeps the same limit but ends the process, hence the death test.
 */
#include "platform/path_rules.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "support/recording_services.h"
#include "support/temp_environment.h"

namespace {
// "/" followed by ASCII letters, `length` bytes in all.
std::string asciiPath(size_t length) { return "/" + std::string(length - 1, 'a'); }

// A path of `length` GBK bytes made mostly of Chinese characters.
std::string chinesePath(size_t length) {
  std::string path = "/";
  size_t used = 1;
  // Stops when a two-byte character no longer fits; one spare byte then becomes "a". Length 259 is
  // 1 + 129 * 2 with no filler, and 260 needs the filler.
  while (used + 2 <= length) {
    path += "汉";
    used += 2;
  }
  if (used < length) path += "a";
  return path;
}
}  // namespace

TEST(PathRules, AChineseCharacterCountsTwo) {
  EXPECT_EQ(pathLimitLength("/a/b.gif"), 8u);
  // One byte for the slash and five characters of two bytes: 1 + 5 * 2 = 11.
  EXPECT_EQ(pathLimitLength("/我的动态图"), 11u);
  EXPECT_EQ(pathLimitLength(chinesePath(259)), 259u);
  EXPECT_EQ(pathLimitLength("/\xf0\x9f\x98\x80"), 5u);  // not in GBK: its UTF-8 bytes
}

TEST(PathRules, APathOf259PassesAnd260IsRefused) {
  for (auto make : {asciiPath, chinesePath}) {
    RecordingServices services;
    std::string folder = "/before";
    std::string path = make(259);
    EXPECT_TRUE(acceptChosenPath(path, folder));
    // An accepted path comes back unchanged, while a refused one is emptied.
    EXPECT_EQ(path, make(259));
    EXPECT_TRUE(services.messages().empty());

    path = make(260);
    EXPECT_FALSE(acceptChosenPath(path, folder));
    EXPECT_EQ(path, "");
    EXPECT_EQ(folder, "/");  // remembered before the file check
    ASSERT_EQ(services.messages().size(), 1u);
    const MessageRequest shown = services.messages()[0];
    EXPECT_EQ(shown.title, "提示");
    EXPECT_EQ(shown.icon, MessageIcon::Error);
    EXPECT_EQ(shown.text, "文件路径长度不能大于 259 个字符！\n\n当前文件路径长度：260 个字符\n" +
                              make(260) +
                              "\n\n解决方案：修改文件路径长度，使其长度不超过 259 个字符。\n\n"
                              "提示：一个英文字母占 1 个字符，一个汉字占 2 个字符。");
  }
}

TEST(PathRules, TheFiveMessagesWordForWord) {
  struct Case {
    PathMessage kind;
    const char* text;
  } cases[] = {
      {PathMessage::SingleDialogFolder,
       "文件夹路径长度不能大于 259 个字符！\n\n当前文件夹路径长度：300 个字符\n/p\n\n"
       "解决方案：修改文件夹路径长度，使其长度不超过 259 个字符。\n\n"
       "提示：一个英文字母占 1 个字符，一个汉字占 2 个字符。"},
      {PathMessage::SingleDialogFile,
       "文件路径长度不能大于 259 个字符！\n\n当前文件路径长度：300 个字符\n/p\n\n"
       "解决方案：修改文件路径长度，使其长度不超过 259 个字符。\n\n"
       "提示：一个英文字母占 1 个字符，一个汉字占 2 个字符。"},
      {PathMessage::MultiDialogFolder,
       "文件夹路径长度不能大于 259 个字符！\n\n当前文件夹路径长度：300 个字符\n/p\n\n"
       "解决方案：修改文件夹名称，使其长度不超过 259 个字符。\n\n"
       "提示：一个英文字母占 1 个字符，一个汉字占 2 个字符。"},
      {PathMessage::MultiDialogFile,
       "文件路径长度不能大于 259 个字符！\n\n当前文件路径长度：300 个字符\n/p\n\n"
       "解决方案：修改文件名称，使其长度不超过 259 个字符。\n\n"
       "提示：一个英文字母占 1 个字符，一个汉字占 2 个字符。"},
      {PathMessage::ListingFile,
       "软件因下列原因意外退出：\n文件路径长度大于 259 个字符！\n\n当前文件路径长度：300 个字符\n/p\n\n"
       "解决方案：修改文件路径长度，使其长度不超过 259 个字符。\n\n"
       "提示：一个英文字母占 1 个字符，一个汉字占 2 个字符。"},
  };
  // The length shown is the argument, not a measurement: "/p" is two bytes long, yet the text says
  // 300.
  for (const Case& c : cases)
    EXPECT_EQ(pathLengthMessage(c.kind, 300, "/p"), c.text) << static_cast<int>(c.kind);
}

TEST(PathRules, ATooLongFolderIsRefusedBeforeItIsRemembered) {
  RecordingServices services;
  std::string folderWithSeparator = asciiPath(259) + "/";  // 260 with its separator
  std::string path = folderWithSeparator + "x.gif";
  std::string folder = "/before";
  // The folder part counts its trailing slash, 259 + 1 = 260, so it fails before the file name
  // matters and "/before" survives.
  EXPECT_FALSE(acceptChosenPath(path, folder));
  EXPECT_EQ(path, "");
  EXPECT_EQ(folder, "/before");
  ASSERT_EQ(services.messageTexts().size(), 1u);
  // rfind with position 0 is a prefix test; the rest of the message is not compared.
  EXPECT_EQ(services.messageTexts()[0].rfind("文件夹路径长度不能大于 259 个字符！\n\n"
                                             "当前文件夹路径长度：260 个字符\n" +
                                                 folderWithSeparator + "\n\n解决方案：修改文件夹路径长度",
                                             0),
            0u);
}

TEST(PathRules, TheRememberedFolderKeepsOnlyTheRootsSlash) {
  // The separator is dropped except at the root, where dropping it would leave an empty string.
  EXPECT_EQ(rememberedFolder("/x.gif"), "/");
  EXPECT_EQ(rememberedFolder("/a/x.gif"), "/a");
  EXPECT_EQ(rememberedFolder("/a/b/x.gif"), "/a/b");
}

TEST(PathRules, MultiSelectionGivesPathsInTheDialogsOrder) {
  RecordingServices services;
  std::string folder;
  std::vector<std::string> paths;
  EXPECT_TRUE(acceptChosenFiles("/pics/", {"c.jpg", "a.png", "b.gif"}, folder, paths));
  EXPECT_EQ(folder, "/pics");
  EXPECT_EQ(paths, (std::vector<std::string>{"/pics/c.jpg", "/pics/a.png", "/pics/b.gif"}));

  paths.clear();
  std::string longName(260 - 6, 'n');  // "/pics/" + name = 260
  // The first refused name ends the loop: a.png, already added, stays, and b.gif after it is not
  // reached. The folder joins the same with or without its trailing slash.
  EXPECT_FALSE(acceptChosenFiles("/pics", {"a.png", longName, "b.gif"}, folder, paths));
  EXPECT_EQ(paths, (std::vector<std::string>{"/pics/a.png"}));
  ASSERT_EQ(services.messageTexts().size(), 1u);
  EXPECT_NE(services.messageTexts()[0].find("解决方案：修改文件名称"), std::string::npos);

  EXPECT_FALSE(acceptChosenFiles(asciiPath(260), {"a.png"}, folder, paths));
  // Messages add up in one recorder, so this second refusal is at index 1.
  EXPECT_NE(services.messageTexts()[1].find("解决方案：修改文件夹名称"), std::string::npos);
}

TEST(PathRules, ListingTakesTheImageFilesDirectlyInside) {
  TempFolder folder;
  for (const char* name : {"b.PNG", "a.jpg", "notes.txt", "noextension", "c.tiff"})
    writeText(folder / name, "x");
  // A folder with an image extension must be neither listed nor entered.
  makeFolder(folder / "sub.jpg");
  writeText(folder / "sub.jpg/inner.jpg", "x");
  // The starting entry shows that listing appends; the new files follow it in name order, not in
  // the order they were created.
  std::vector<std::string> list{"/kept"};
  listImageFiles(folder.path(), list);
  EXPECT_EQ(list, (std::vector<std::string>{"/kept", folder / "a.jpg", folder / "b.PNG",
                                            folder / "c.tiff"}));
}

TEST(PathRulesDeathTest, ListingATooLongPathEndsTheProgram) {
  TempFolder root;
  std::string folder = root.path();
  while (folder.size() < 220) folder += "/" + std::string(30, 'd');
  makeFolder(folder);
  // Subtracts the slash and ".jpg" so the full path is exactly 260. Each folder step adds 31
  // bytes, so a start below 220 ends at 250 at most, leaving at least five letters here.
  std::string name = std::string(260 - folder.size() - 1 - 4, 'f') + ".jpg";
  writeText(folder + "/" + name, "x");
  ScopedEnvironment environment;
  environment.set("PATH", root / "no-programs");  // nothing to open the folder with
  // The block runs in a child process, so the exit does not stop the test run; the text is matched
  // against the child's standard error.
  EXPECT_EXIT(
      {
        RecordingServices services;
        std::vector<std::string> list;
        listImageFiles(folder, list);
      },
      ::testing::ExitedWithCode(255), "软件因下列原因意外退出：\n文件路径长度大于 259 个字符！\n\n当前文件路径长度：260 个字符");
}

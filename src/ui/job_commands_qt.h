// The main window's commands that start long jobs or open the output
// dialogs: GIF and MP4 export, the import-file command and the imports it
// routes to, the transition commands, the caption margin dialog and the logo
// file choice. installJobCommands() puts them into the window's command table.
#pragma once

#include <string>

class MainWindow;
class ProgressDialog;

void installJobCommands(MainWindow& window);

// The window's progress dialog (made by installJobCommands).
ProgressDialog* progressDialogOf(MainWindow& window);

// "生成动图" / "生成gif动态图": prepareOutput, then the export.
void exportGifCommand(MainWindow& window);
// "生成视频".
void exportMp4Command(MainWindow& window);
// "导入文件": one file, sent to the GIF or the video import.
void importMediaFile(MainWindow& window);
// The two imports, also for a single dropped or chosen file.
void importGifFile(MainWindow& window, int index, const std::string& path);
void importVideoFile(MainWindow& window, const std::string& path);
// "加 N 帧" and "删除所有过渡动画".
void addTransitionsCommand(MainWindow& window, int frameCount);
void removeTransitionsCommand(MainWindow& window);
// "选择..." of the logo group: on success the path is in the logo path
// field; after a refusal the field is emptied and the button has the focus.
void chooseLogoFile(MainWindow& window);

// The frame list's editing commands in the window: add and insert through
// the file dialog, dropped files, remove (selected, all, odd or even
// positions) and move left or right.
#pragma once

#include <string>
#include <vector>

#include "project/add_images.h"
#include "project/frame_ops.h"

class MainWindow;

void installFrameCommands(MainWindow& window);

// "添加图片" / "插入图片": the dialog, then the add off the user-interface thread.
void addImagesCommand(MainWindow& window, InsertMode mode);
// Files dropped on the window (routed to an import when there is one).
void dropFiles(MainWindow& window, const std::vector<std::string>& paths);
// Shows an operation's outcome: the new selection, the scroll position and,
// after removing everything, the emptied thumbnails.
void applyFrameOpResult(MainWindow& window, const FrameOpResult& result);

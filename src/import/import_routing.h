// Which import a media file brought into the program goes to.
#pragma once

#include <string>
#include <vector>

#include "project/add_images.h"

enum class MediaKind { Gif, Video, Other };

// By the end of the path, without regard to case: ".gif"; ".mp4", ".mov",
// ".avi", ".3gp", ".flv", ".wmv", ".mkv".
MediaKind mediaKindOf(const std::string& path);

enum class ImportRoute {
  GifImport,    // importGifFrames
  VideoImport,  // the video import dialog
  AddAsImages,  // addDroppedFiles / ordinary image add
  Refused,      // the file-type message has been shown
};

// The "导入文件" command's choice for the chosen file; shows the file-type
// message for any other file.
ImportRoute routeImportFile(const std::string& path);

// Files dropped on the main window: one video goes to the video import, one
// animated GIF to the GIF import; everything else is added as images.
ImportRoute routeDroppedFiles(const std::vector<std::string>& paths);

// Read with the image library: animated when the read succeeds and the
// first delay is above 0 or there is more than one image.
bool isAnimatedGif(const std::string& path);

// The "添加图片" / "插入图片" commands after the file dialog: a single
// animated GIF goes to the GIF import, all other files are added one by one
// up to the frame limit. `insertionIndex` is the focused selected row or -1.
void addChosenImages(AddContext& context, const std::vector<std::string>& paths, InsertMode mode,
                     int insertionIndex, float defaultFrameDelay);

// Files opened from the command line, as the drops they make: the pictures
// between two imports together (in order), and each video or animated GIF
// alone, so that it goes to its import.
std::vector<std::vector<std::string>> splitIntoDrops(const std::vector<std::string>& paths);

// The main window's status texts that depend on the frame list and its
// selection, and where a row's caption window sits.
#pragma once

#include <string>
#include <vector>

#include "image/image.h"
#include "project/frame_list.h"

// Status bar part 0: "%d 张图片".
std::string frameCountText(int rows);

// Status bar part 1 for one selected frame: from the file header, else from
// the image library; when neither can read the file, "注意: 这不是一个有效的
// 图片" and the "无法识别的图片" notice.
std::string selectedImageInfoText(const std::string& path);
// The three size forms (bytes, KB, MB) of the information line.
std::string imageInfoText(const ImageHeader& header);
// Status bar part 1 for several selected frames.
std::string selectionCountText(int selectedRows);

// Part 0 and the animation length (part 2), after an add or removal.
void refreshFrameStatus(const FrameList& frames);

// The rows whose caption windows are shown: none while captions are off;
// otherwise every frame with its caption on and a caption text that is not
// blank, limited to the 13 rows from the first visible row (-1: no row is
// visible, no limit).
std::vector<int> visibleCaptionRows(const FrameList& frames, bool captionsOn, int firstVisibleRow);

// A row's caption window placement. `itemX/itemY` is the row's item
// position, `iconRight/iconBottom` its icon rectangle's right and bottom,
// `scrollX` the list's horizontal scroll position.
struct CaptionWindowPlace {
  int x = 0;
  int y = 0;
};
CaptionWindowPlace captionWindowPosition(unsigned position, int itemX, int itemY, int iconRight,
                                         int iconBottom, int scrollX);

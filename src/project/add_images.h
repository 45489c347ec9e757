// Bringing image files into the FrameList: the one add operation every
// producer of frames goes through, and the add rules of the add, insert and
// drop commands.
#pragma once

#include <string>
#include <vector>

#include "common/progress.h"
#include "project/frame_list.h"
#include "project/thumbnail.h"

// What the main window's caption controls say when a frame is added.
struct CaptionDefaults {
  bool enabled = false;     // the "加文字" check box
  int colourIndex = 0;      // position in the text colour list, 0..11
  std::string fontName;     // the font list's text; empty when it has none
};

// The project that adds write into. The thumbnail store is the list's image
// list; the vendor site's host name (see vendorHostName) goes into the
// notices about undecodable files.
struct AddContext {
  AddContext(FrameList& frameList, ThumbnailStore& store) : frames(frameList), thumbnails(store) {}

  FrameList& frames;
  ThumbnailStore& thumbnails;
  CaptionDefaults caption;
  std::string vendorHost;
  // Set by whoever may stop a long add (the command-line tool's Ctrl+C);
  // the transitions check it before each frame they make.
  const StopFlag* stop = nullptr;
};

// The host part of the vendor address setting ("https://host:port/path"
// gives "host"); "" when no address is set.
std::string vendorHostName(const std::string& vendorUrl);

// "请进入官方网站(HOST)联系我们的客服。", without the brackets when no host
// is known.
std::string contactVendorText(const std::string& vendorHost);

// Adds one file at `index` (-1 appends). 1 when added; 0 when not, after a
// notice naming the file.
int addImageFile(AddContext& context, int index, const std::string& path, float delaySeconds);

// The same for a generated transition frame: always inserted at `index`,
// marked with the transition marker and isTransition = 1.
int addTransitionImage(AddContext& context, const std::string& path, float delaySeconds, int index);

enum class InsertMode { Append = 0, InsertBeforeFocused = 1 };

// For adding paths one by one: called before adding paths[next], it makes
// the thumbnails of the next batch of files together on the pool whenever
// `next` starts a batch, so that each add finds its thumbnail made.
void prepareThumbnailsAhead(const std::vector<std::string>& paths, size_t next);

// Files dropped on the main window that no import took.
void addDroppedFiles(AddContext& context, const std::vector<std::string>& paths,
                     float defaultFrameDelay);

// The frame-limit warning, shown when an add would go past MaxFrames.
void showFrameLimitWarning();

// The dropped-file endings that are taken as images.
bool hasDroppableImageEnding(const std::string& path);

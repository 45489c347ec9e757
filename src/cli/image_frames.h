// How the gif and mp4 commands turn their image arguments into a frame
// list: through the same add operation as the GUI (files typed by their
// first bytes, unusable ones reported and skipped) and, when asked, with
// transition frames after every frame.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/output_options.h"
#include "project/frame_list.h"
#include "project/thumbnail.h"

// A private folder for generated frame files, made on first use and removed
// with everything in it when the command ends.
class CliWorkFolder {
public:
  CliWorkFolder() = default;
  CliWorkFolder(const CliWorkFolder&) = delete;
  CliWorkFolder& operator=(const CliWorkFolder&) = delete;
  ~CliWorkFolder();
  // Makes the folder and points the WorkFolder at it; false when it cannot.
  bool open();

private:
  std::string path_;
};

struct ImageFrames {
  FrameList frames;
  ThumbnailStore thumbnails;
};

// Adds image i with delayFor(i). Gives the number of frames added; a file
// that cannot be used has had its notice.
int addImageArguments(ImageFrames& target, const std::vector<std::string>& images,
                      const std::function<double(size_t)>& delayFor);

// "--transitions N": true and N (1..9) when args[index] is that option,
// moving index past its value; `error` is set for a bad value.
bool parseTransitionsOption(const std::vector<std::string>& args, size_t& index, int& frameCount,
                            std::string& error);

// N in-between frames after every frame, as if all rows were selected,
// written into `work`. False after the command's message.
bool addTransitionsToAll(ImageFrames& target, int frameCount, const std::string& backgroundColour,
                         CliWorkFolder& work);

// The frames of a gif or mp4 command: every usable image with its delay,
// then `transitions` in-between frames after each (0: none), then the
// caption on every frame. False after a message on standard error.
bool buildImageFrames(ImageFrames& target, const std::vector<std::string>& images,
                      const OutputOptions& options, int transitions, CliWorkFolder& work,
                      const char* command);

inline const char* const TransitionsUsage =
    "  --transitions N             N (1-9) cross-fade frames after every frame\n";

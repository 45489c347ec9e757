// How the gif and mp4 commands turn their image arguments into a frame
// list: through the same add operation as the GUI (files typed by their
// first bytes, unusable ones reported) and, when asked, with transition
// frames after every frame. Both steps report progress and honour the stop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/cli_progress.h"
#include "cli/output_options.h"
#include "common/progress.h"
#include "common/translation.h"
#include "project/frame_list.h"
#include "project/thumbnail.h"

struct ImageFrames {
  FrameList frames;
  ThumbnailStore thumbnails;
};

// The tool's own stage text while the images are read.
inline const char* const ReadingImagesLabel = N_("reading images");

struct AddedImages {
  int added = 0;    // frames added
  int refused = 0;  // images that could not be used (each has had its notice)
  bool stopped = false;
};

// Adds image i with delayFor(i), in order, until all are added or `stop`
// is set. Messages name the image being read. With `sizeFromFirstImage` the
// output takes its size from the first frame's header, so an image whose
// header cannot be read is not taken as the first frame: it is refused with
// a notice and the next one is tried.
AddedImages addImageArguments(ImageFrames& target, const std::vector<std::string>& images,
                              const std::function<double(size_t)>& delayFor, CliProgress& progress,
                              const StopFlag& stop, bool sizeFromFirstImage = false);

// "--transitions N": true and N (1..9) when args[index] is that option,
// moving index past its value; `error` is set for a bad value.
bool parseTransitionsOption(const std::vector<std::string>& args, size_t& index, int& frameCount,
                            std::string& error);

// N in-between frames after every frame, as if all rows were selected,
// written into the run's work folder. False after the engine's message, or
// when `stop` was set (then none are added).
bool addTransitionsToAll(ImageFrames& target, int frameCount, const std::string& backgroundColour,
                         const StopFlag& stop);

inline const char* const TransitionsUsage =
    N_("  --transitions N           N (1-9) cross-fade frames after every frame\n"
       "                            (default: none)\n");

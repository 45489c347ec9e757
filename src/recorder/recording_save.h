// Turning a recording into a GIF or into frames of the editor. The MP4 road
// is the MP4 export job with the recording as its frame source.
#pragma once

#include <string>

#include "common/progress.h"
#include "recorder/recording.h"

// The save dialog's choices for the GIF.
struct RecordingGifChoices {
  int colourCount = 256;  // 0 keeps the colours (" 默认")
  int ditherLevel = 0;    // levels per channel of ordered dithering; 0 off
  int loop = 0;           // the "loop" property: 0 for ever, else the number of plays
};

// The colour list's entries: 0 (" 默认"), 512, 384, 256, ... 2.
int recordingColourCount(int entry);
// The uniformity list's entries: the empty one 0, "100%" 32 ... " 10%" 6.
int recordingDitherLevel(int entry);
// A recorded frame's delay in whole centiseconds: 10 at 10 per second, 3 at 30.
int recordingDelayCentiseconds(double frameDelay);

// Writes every frame of `recording` as one GIF at `outputPath`, all frames
// with the recording's delay. A stopped or failed run leaves no file and an
// existing file as it was. Ends with sink.complete().
JobOutcome runRecordingGif(const Recording& recording, const RecordingGifChoices& choices,
                           const std::string& outputPath, ProgressSink& sink, StopFlag& stop);

// Where the import puts the files it writes.
class ImportTarget {
public:
  virtual ~ImportTarget() = default;
  virtual int frameCount() = 0;
  // Appends the file with the display time; 1 when added.
  virtual int addFrame(const std::string& path, float delaySeconds) = 0;
};

// "<folder>/<startTime>-<1001 + i>.<jpg|png>" for frame i.
std::string importFramePath(const std::string& workFolder, long long startTime, int index,
                            int recordFileFormat);

// Writes each frame into the WorkFolder and appends it to the frame list, up
// to the frame limit. Ends with sink.complete().
JobOutcome runRecordingImport(const Recording& recording, int recordFileFormat,
                              const std::string& workFolder, long long startTime,
                              ImportTarget& target, ProgressSink& sink, StopFlag& stop);

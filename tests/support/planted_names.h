// Names planted in a folder before the program writes there: a symbolic link
// to a file outside it, and a FIFO with no reader, whose opening for writing
// would wait for ever.
#pragma once

#include <string>
#include <vector>

// The text the link's target starts with; a writer that followed the link
// would change it.
inline const char* const PlantedTargetText = "outside";

// What was planted, to check afterwards.
struct PlantedNames {
  std::string target;               // the file outside that the links point to
  std::vector<std::string> links;   // links put in place
  std::vector<std::string> fifos;   // FIFOs put in place
  // True when the target still holds PlantedTargetText and every planted name
  // is still the link or FIFO it was.
  bool untouched() const;
};

// Plants a link at each even and a FIFO at each odd entry of `names`; the
// links point to `target` (created with PlantedTargetText).
PlantedNames plantNames(const std::vector<std::string>& names, const std::string& target);

// "<folder>/<HH-MM-SS>-<n>.<extension>" for the next `count` frame counters
// after the last one handed out, for this second and the next few, so a
// writer starting now meets them whatever second it starts in.
std::vector<std::string> nextFrameFileNames(const std::string& folder, const std::string& extension,
                                            int count);

// Ends the test program with a clear line when a writer blocks (on a FIFO)
// for longer than `seconds`, instead of hanging until the run's timeout.
class HangGuard {
public:
  explicit HangGuard(unsigned seconds = 30);
  ~HangGuard();
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
};

// Cost of the edit history at the frame limit: 1900 frames with captions,
// 100 steps of one delay change each (the history's bound), then every step
// undone. Prints the time of one step (its begin and commit), of one undo,
// and the memory the process grew by while the history filled.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "project/edit_history.h"
#include "project/frame_delay.h"

namespace {
using Clock = std::chrono::steady_clock;

long residentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

double millisecondsSince(Clock::time_point start, int count) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / count;
}
}  // namespace

int main() {
  FrameList frames;
  ThumbnailStore thumbnails;
  for (int i = 0; i < MaxFrames; ++i) {
    FrameEntry* entry = frames.append(
        makeFrameEntry("/home/someone/.local/share/pelorin-gif/temp/run-abcdef/12-00-00-" +
                           std::to_string(1001 + i) + ".png",
                       0.1));
    entry->frameText->caption = "一句不长的字幕 " + std::to_string(i);
    entry->frameText->fontName = "黑体";
    entry->thumbnailIndex = i;
  }
  EditHistory history;
  const long before = residentKilobytes();
  const FrameSelection selection{{0}, 0};
  const int steps = static_cast<int>(EditHistory::DefaultLimit);
  Clock::time_point start = Clock::now();
  for (int k = 0; k < steps; ++k) {
    history.begin(frames, selection);
    setDelay(frames, k % MaxFrames, static_cast<float>(0.2 + 0.01 * k));
    history.commit(EditKind::Delay, frames, selection);
  }
  const double stepMs = millisecondsSince(start, steps);
  const long grown = residentKilobytes() - before;
  start = Clock::now();
  int undone = 0;
  while (history.undo(frames, thumbnails)) ++undone;
  const double undoMs = millisecondsSince(start, undone > 0 ? undone : 1);
  std::printf("frames %d, steps %d\n", MaxFrames, steps);
  std::printf("one step (begin + commit): %.2f ms\n", stepMs);
  std::printf("one undo: %.2f ms\n", undoMs);
  std::printf("memory of the full history: %.1f MB\n", grown / 1024.0);
  return 0;
}

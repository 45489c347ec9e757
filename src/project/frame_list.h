// The project: one ordered list of frames. Entry i is shown in row i of the
// frame list view; the view learns of every change through FrameListObserver.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "common/translation.h"

inline constexpr int MaxFrames = 1900;
inline const char* const FrameLimitWarning = N_("最多可以添加 %d 张图片");

// Caption settings of one frame.
struct FrameText {
  unsigned enabled = 0;     // draw the caption
  unsigned position = 0;    // 0..5, see captionPositionName()
  std::string fontName;     // display name from the font table
  uint32_t backColour = 0;  // 0x00BBGGRR
  uint32_t fillColour = 0;  // 0x00BBGGRR
  std::string caption;      // empty: no caption
};

struct FrameEntry {
  std::string sourcePath;  // full path of the image file (UTF-8)
  double delay = 0;        // seconds, always a value that was held as a float
  std::string delayText;   // row label, see formatDelayText()
  std::unique_ptr<FrameText> frameText = std::make_unique<FrameText>();
  int isTransition = 0;
  int thumbnailIndex = -1;  // the row's image in the thumbnail store
};

// Tells a view what changed so that row i always shows entry i.
class FrameListObserver {
public:
  virtual ~FrameListObserver() = default;
  virtual void framesInserted(int /*index*/, int /*count*/) {}
  virtual void framesRemoved(int /*index*/, int /*count*/) {}
  virtual void framesChanged(int /*first*/, int /*last*/) {}
  virtual void framesReset() {}
};

class FrameList {
public:
  using EntryPtr = std::unique_ptr<FrameEntry>;

  int count() const { return static_cast<int>(entries_.size()); }
  bool empty() const { return entries_.empty(); }

  FrameEntry* append(EntryPtr entry);
  // A negative index counts as 0; an index at or past count() appends.
  FrameEntry* insertAt(int index, EntryPtr entry);
  // Null for an index outside 0..count()-1.
  FrameEntry* at(int index) const;
  // Takes the entry out of the list and hands it back; null and no change for
  // an index out of range.
  EntryPtr removeAt(int index);
  void clear();
  // Puts `entries` in place of the whole list (an undo); observers hear one reset.
  void replaceAll(std::vector<EntryPtr> entries);

  // Exchanges the contents of two entries (path, delay, text, caption,
  // transition mark); the entries themselves stay at their positions.
  void swapContents(int a, int b);
  // Tells observers that entries first..last changed in place.
  void notifyChanged(int first, int last);

  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  void setObserver(FrameListObserver* observer) { observer_ = observer; }

private:
  std::vector<EntryPtr> entries_;
  FrameListObserver* observer_ = nullptr;
};

// "%1.2f" without trailing zeros (and point), then "秒": 0.2秒, 1秒, 0.15秒.
std::string formatDelayText(double delaySeconds);

// A new zero-filled entry with its caption record.
FrameList::EntryPtr makeFrameEntry(const std::string& path, double delaySeconds);

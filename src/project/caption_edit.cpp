/*
 * Writes caption settings into the frames' FrameText records and reads them back for the controls.
 * Changes meant for every frame go through changeAll, which reports the whole list as one range;
 * changes to a selection walk its existing rows and report each row by itself. Positions and
 * colour indexes are checked before a frame is touched, so a refused value neither alters a record
 * nor calls notifyChanged.
 */
#include "project/caption_edit.h"

#include "common/text.h"
#include "project/colour_table.h"

namespace {
// The selected rows that exist, from the last to the first.
std::vector<int> selectedRowsDescending(const FrameList& frames, const FrameSelection& selection) {
  // Walking the list's rows instead of the selection drops row numbers that don't exist, and the
  // break lists a row once even if it was selected twice: with 4 frames, a selection of 1, 3, 3, 9
  // gives 3, 1.
  std::vector<int> rows;
  for (int row = frames.count() - 1; row >= 0; --row)
    for (int selected : selection.selected)
      if (selected == row) {
        rows.push_back(row);
        break;
      }
  return rows;
}

template <typename Change>
void changeAll(FrameList& frames, Change change) {
  // An empty list would otherwise be reported as the range 0 to -1.
  if (frames.empty()) return;
  for (const auto& entry : frames) change(*entry->frameText);
  frames.notifyChanged(0, frames.count() - 1);
}
}  // namespace

void setCaptionsEnabled(FrameList& frames, bool enabled) {
  changeAll(frames, [enabled](FrameText& text) { text.enabled = enabled ? 1 : 0; });
}

void setSelectedCaptionPosition(FrameList& frames, const FrameSelection& selection,
                                unsigned position) {
  // The parameter is unsigned, so a negative number converted by a caller arrives as a huge value
  // and is refused here as well.
  if (position >= CaptionPositionCount) return;
  for (int row : selectedRowsDescending(frames, selection)) {
    frames.at(row)->frameText->position = position;
    frames.notifyChanged(row, row);
  }
}

void setAllCaptionPositions(FrameList& frames, unsigned position) {
  if (position >= CaptionPositionCount) return;
  changeAll(frames, [position](FrameText& text) { text.position = position; });
}

void setCaptionFont(FrameList& frames, const std::string& displayName) {
  std::string name = truncateToGbkBytes(displayName, FontNameReadBytes);
  changeAll(frames, [&name](FrameText& text) { text.fontName = name; });
}

bool setCaptionColour(FrameList& frames, int colourIndex) {
  // Checked up front because applyTextColour's own refusal is ignored inside the lambda, and
  // changeAll would still notify.
  if (!textColour(colourIndex)) return false;
  changeAll(frames, [colourIndex](FrameText& text) { applyTextColour(text, colourIndex); });
  return true;
}

std::string setSelectedCaptionText(FrameList& frames, const FrameSelection& selection,
                                   const std::string& editText) {
  // Cutting comes before trimming, so leading blanks count towards the limit and a blank left at
  // the end by the cut is trimmed too.
  std::string caption = trim(truncateToGbkBytes(editText, CaptionReadBytes));
  for (int row : selectedRowsDescending(frames, selection)) {
    frames.at(row)->frameText->caption = caption;
    frames.notifyChanged(row, row);
  }
  return caption;
}

SelectionCaption selectionCaption(const FrameList& frames, const FrameSelection& selection) {
  SelectionCaption shown;
  std::vector<int> rows = selectedRowsDescending(frames, selection);
  if (rows.empty()) return shown;
  // The rows descend, so the last element is the topmost selected row, whose values the others are
  // compared with.
  const FrameText& first = *frames.at(rows.back())->frameText;
  shown.position = static_cast<int>(first.position);
  shown.caption = first.caption;
  if (rows.size() == 1) {
    shown.fontName = first.fontName;
    return shown;
  }
  for (int row : rows) {
    const FrameText& text = *frames.at(row)->frameText;
    if (static_cast<int>(text.position) != shown.position) shown.position = -1;
    // Compared with first.caption because shown.caption may already have been cleared by an
    // earlier row.
    if (text.caption != first.caption) shown.caption.clear();
  }
  return shown;
}

std::string captionSampleFace(const std::string& displayName) {
  // The font's own face name differs from the shorter name in the list.
  return displayName == "阿里普惠体" ? "阿里巴巴普惠体" : displayName;
}

namespace {
// White, 0xF0F0F0 and the light greys of the usual desktop themes: white
// letters would vanish on them.
bool isLightFace(uint32_t face) {
  // Each of the three colour bytes must reach 0xE0: 0xEFEFEF counts as light, 0xFFFFD0 fails on
  // its lowest byte.
  for (int shift : {0, 8, 16})
    if (((face >> shift) & 0xFF) < 0xE0) return false;
  return true;
}
}  // namespace

CaptionSampleColours captionSampleColours(int colourIndex, bool captionsOn, uint32_t windowFace) {
  CaptionSampleColours colours;
  const TextColour* row = textColour(colourIndex);
  if (!captionsOn || !row) return colours;
  colours.plain = false;
  colours.letters = row->fillColour;
  // Row 0 is white on black and keeps its black back. Row 6 is white on white, so it gets
  // SampleGrey on a 0xF0F0F0 face but the face itself when that is 0x202020.
  if (row->backColour != row->fillColour)
    colours.background = row->backColour;
  else if (row->backColour == 0xFFFFFF && isLightFace(windowFace))
    colours.background = SampleGrey;
  else
    colours.background = windowFace;
  return colours;
}

// What the caption group's controls write into the frames' caption records,
// and what the group shows for a selection. Every change tells the frame
// list's observer, so the rows' caption markers follow.
#pragma once

#include <string>

#include "project/frame_list.h"
#include "project/frame_ops.h"

// The caption text box holds 63 characters; the text is read back as at most
// 127 GBK bytes, the font name as at most 15.
inline constexpr int CaptionEditLimit = 63;
inline constexpr size_t CaptionReadBytes = 127;
inline constexpr size_t FontNameReadBytes = 15;

// "加文字" toggled: every frame's `enabled`.
void setCaptionsEnabled(FrameList& frames, bool enabled);
// The position list changed: the selected frames' `position`, walked from
// the last row to the first. A position outside 0..5 changes nothing.
void setSelectedCaptionPosition(FrameList& frames, const FrameSelection& selection,
                                unsigned position);
// "文字全部排列到..." 0..4: every frame's `position`.
void setAllCaptionPositions(FrameList& frames, unsigned position);
// The font list changed: every frame's `fontName` (cut to 15 GBK bytes).
void setCaptionFont(FrameList& frames, const std::string& displayName);
// The colour list changed: every frame's colour pair from the colour table;
// false (nothing changed) for an index outside the table.
bool setCaptionColour(FrameList& frames, int colourIndex);
// The caption text edited: the trimmed text (cut to 127 GBK bytes) into every
// selected frame, last row first. Gives the text stored.
std::string setSelectedCaptionText(FrameList& frames, const FrameSelection& selection,
                                   const std::string& editText);

// What the caption controls show for a selection: with one row its position,
// caption and font; with several the common position (-1 when they differ)
// and the common caption ("" when they differ); with none, nothing.
struct SelectionCaption {
  int position = -1;
  std::string caption;
  std::string fontName;  // one row only; "" otherwise
};
SelectionCaption selectionCaption(const FrameList& frames, const FrameSelection& selection);

// The face a caption font's display name is drawn with in the sample.
std::string captionSampleFace(const std::string& displayName);

// The colours of the "文字示例" sample (0x00BBGGRR). With captions off it is
// plain: the default letters on white. On: the letters in the colour's fill,
// on its back colour when that differs; white letters on a white back go on
// grey when the window face is light (white, 0xF0F0F0 or a theme's light
// grey such as 0xEFEFEF), any other pair on the window face.
struct CaptionSampleColours {
  bool plain = true;
  uint32_t letters = 0;
  uint32_t background = 0xFFFFFF;
};
inline constexpr uint32_t SampleGrey = 0x808080;
CaptionSampleColours captionSampleColours(int colourIndex, bool captionsOn, uint32_t windowFace);

/*
 * Looks up the caption colour and position tables by index, answering an index outside them with
 * null, false or an empty string.
 */
#include "project/colour_table.h"

const TextColour* textColour(int index) {
  if (index < 0 || index >= TextColourCount) return nullptr;
  return &TextColourTable[index];
}

bool isOutlinedTextColour(int index) { return index > 5 && index < TextColourCount; }

bool applyTextColour(FrameText& text, int index) {
  const TextColour* row = textColour(index);
  if (!row) return false;
  text.fillColour = row->fillColour;
  text.backColour = row->backColour;
  return true;
}

// Gives the table's own text, without the tx call that captionPositionTexts makes.
std::string captionPositionName(unsigned position) {
  return position < CaptionPositionCount ? CaptionPositionNames[position] : "";
}

std::vector<std::string> captionPositionTexts() {
  std::vector<std::string> texts;
  for (const char* name : CaptionPositionNames) texts.push_back(tx(name));
  return texts;
}

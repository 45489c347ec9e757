/*
 * Turns the output panel's state into the record a project keeps and back again, and asks whether
 * to save before frames are lost. projectPanelOf and applyProjectPanel mirror each other: loop,
 * colour and uniformity travel as list entries, while dither is a level in the settings and is
 * converted in both directions.
 */
#include "app/project_session.h"

#include "common/services.h"

namespace {
constexpr int BuiltInSizeEntries = 14;  // the first-image entry and the 13 presets

// Inverts ditherLevelForIndex by trying its 14 entries. The match is exact, so a level that did
// not come from that function gives entry 0.
int ditherEntryOf(float level) {
  for (int entry = 0; entry < 14; ++entry)
    if (ditherLevelForIndex(entry) == level) return entry;
  return 0;
}
}  // namespace

ProjectPanel projectPanelOf(const OutputSettings& output, int lastSizeEntry) {
  ProjectPanel panel;
  // Following the first frame wins over the remembered entry, and a negative entry becomes 0.
  panel.sizeEntry = output.sizeFromFirstFrame ? 0 : std::max(lastSizeEntry, 0);
  panel.width = output.width;
  panel.height = output.height;
  panel.loopEntry = output.loopIndex;
  panel.colourEntry = output.colourListIndex;
  panel.uniformityEntry = output.uniformityIndex;
  panel.ditherEntry = ditherEntryOf(output.ditherLevel);
  return panel;
}

SizeChoice applyProjectPanel(const ProjectPanel& panel, OutputSettings& output,
                             std::vector<std::string>& sizePresetList, int& lastSizeEntry) {
  // From entry 14 on, the stored width and height decide, not the entry number, because custom
  // entries depend on what this session's list holds.
  SizeChoice choice =
      panel.sizeEntry >= BuiltInSizeEntries
          ? acceptCustomSize(output, sizePresetList, panel.width, panel.height, lastSizeEntry)
          : chooseOutputSize(output, sizePresetList, panel.sizeEntry, lastSizeEntry);
  output.loopIndex = panel.loopEntry;
  output.colourListIndex = panel.colourEntry;
  output.uniformityIndex = panel.uniformityEntry;
  output.ditherLevel = ditherLevelForIndex(panel.ditherEntry);
  return choice;
}

bool exitNeedsSaveQuestion(const FrameList& frames, const std::string& workFolder) {
  return holdsWorkFolderFrames(frames, workFolder);
}

ExitAnswer askSaveBeforeExit() { return askSaveFirst(tx(SaveBeforeExitQuestion)); }

ExitAnswer askSaveFirst(const char* question) {
  MessageRequest request;
  request.text = question;
  request.title = tx(titles::Confirm);
  request.icon = MessageIcon::Question;
  request.buttons = MessageButtons::YesNoCancel;
  request.buttonLabels = {tx(SaveLabel), tx(DontSaveLabel), tx(CancelLabel)};
  switch (services().showMessage(request)) {
    case ResultYes: return ExitAnswer::Save;
    case ResultNo: return ExitAnswer::DontSave;
    default: return ExitAnswer::Cancel;
  }
}

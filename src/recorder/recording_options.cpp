/*
 * Maps JPEG qualities to places in a fixed list and writes confirmed choices to the options and
 * the user's registry. The list is built on first use and then shared. Lookup and combo box both
 * index it, so its order matters.
 */
#include "recorder/recording_options.h"

#include <cstdlib>

#include "platform/registry.h"

namespace {

void store(const char* name, int value) {
  writeRegistryDword(RegistryRoot::CurrentUser, SettingsKey, name, static_cast<uint32_t>(value));
}

}  // namespace

const std::vector<std::string>& recordingQualityEntries() {
  static const std::vector<std::string> entries = [] {
    std::vector<std::string> list;
    // Fills entries 0 to 20; entry 10 is 100 - 10 = 90, as DefaultQualityEntry expects.
    for (int quality = 100; quality >= 80; --quality) list.push_back(std::to_string(quality));
    for (const char* quality : {"75", "70", "65", "60", "50"}) list.push_back(quality);
    return list;
  }();
  return entries;
}

int qualityEntryFor(int quality) {
  const std::vector<std::string>& entries = recordingQualityEntries();
  const std::string text = std::to_string(quality);
  // Compares text, so 75 gives entry 21 and 72 gives -1.
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i] == text) return static_cast<int>(i);
  return -1;
}

void confirmRecordingOptions(RecordingOptions& options, int formatEntry,
                             const std::string& qualityText, bool pointer, bool hideCaption) {
  namespace names = settings_names;
  if (formatEntry != 0) {
    options.recordFileFormat = 1;
  } else {
    options.recordFileFormat = 0;
    int quality = std::atoi(qualityText.c_str());
    // 101 becomes 90, while text without a leading number reads as 0 and stays 0.
    if (quality > 100 || quality < 0) quality = 90;
    options.recordJpegQuality = quality;
    store(names::RecordJpegQuality, quality);
  }
  store(names::RecordFileFormat, options.recordFileFormat);
  options.recordMousePointer = pointer ? 1 : 0;
  options.recordHideCaptionWhenMaximized = hideCaption ? 1 : 0;
  store(names::RecordMousePointer, options.recordMousePointer);
  store(names::RecordHideCaption, options.recordHideCaptionWhenMaximized);
}

// The options dialog's rules: its quality list and what confirming stores.
#pragma once

#include <string>
#include <vector>

#include "app/settings.h"

// "100", "99", ... "80", then "75", "70", "65", "60", "50".
const std::vector<std::string>& recordingQualityEntries();
inline constexpr int DefaultQualityEntry = 10;  // "90"

// The quality list's entry for a stored quality, or -1 when it has none.
int qualityEntryFor(int quality);

// Confirming: the choices go into `options` and the settings store, in the
// order the store expects; with PNG the stored JPEG quality stays.
void confirmRecordingOptions(RecordingOptions& options, int formatEntry,
                             const std::string& qualityText, bool pointer, bool hideCaption);

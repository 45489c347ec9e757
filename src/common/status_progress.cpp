/*
 * Builds a progress text with a bar behind it and puts it in the status bar.
 */
#include "common/status_progress.h"

#include <cstdio>

#include "common/services.h"
#include "common/text.h"

std::string statusProgressText(const char* format, int done, int total) {
  char buffer[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(buffer, sizeof buffer, format, done, total);
#pragma GCC diagnostic pop
  std::string text = buffer;
  // Text GBK cannot hold counts its UTF-8 bytes.
  long length = static_cast<long>(gbkByteLength(text).value_or(text.size()));
  // 22 bytes at 5 of 10 give 80 * 5 / 10 = 40 units, so 20 ellipses.
  long units = total > 0 ? (102 - length) * done / total : 0;
  text += " ";
  for (long i = 0; i < units / 2; ++i) text += "…";
  return text;
}

void showStatusProgress(const char* format, int done, int total) {
  setStatusPart(1, statusProgressText(format, done, total));
}

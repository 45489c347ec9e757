// Pictures decoded when a file was added to the list, kept for the frame
// render that reads the same file soon after, so that one decode serves
// both. Kept while the file stays as it was (device, inode, size and
// modification time), within a memory budget; the least recently used go
// first. Safe to use from any thread.
#pragma once

#include <cstddef>
#include <string>

#include "render/wand.h"

// Keeps a copy of the wand's single image (a file of several images is not
// kept). `before` is the file's state taken before it was read; a file that
// changed meanwhile is not kept.
struct FileState {
  bool ok = false;
  unsigned long long device = 0, inode = 0;
  long long size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0;
  bool operator==(const FileState& other) const;
};
FileState fileStateOf(const std::string& path);

void keepDecodedImage(const std::string& path, const FileState& before, MagickWand* decoded);

// A copy of the picture kept for `path`, when the file is still the one it
// was decoded from; null otherwise.
WandPtr keptDecodedImage(const std::string& path);

// The budget in bytes of pixels (at least one picture's worth is needed to
// keep anything); the default follows the machine's memory. Lowering it
// lets go of the oldest pictures at once.
void setDecodedImageBudget(size_t bytes);
size_t decodedImageBudget();
size_t decodedImageBytesHeld();

// Pictures decoded when a file was added to the list, kept for the first
// frame render that reads the same file (a preview or an export), so that one
// decode serves both. Each is handed over once, and only while the file
// stays as it was (device, inode, size and modification time); they are held
// within a memory budget, the oldest let go first. Handing the picture over
// instead of sharing it keeps the render's pixels its own: pictures shared
// between frames kept an export of 1900 frames far above the pixel cache's
// memory limit. Safe to use from any thread.
#pragma once

#include <cstddef>
#include <string>

#include "image/wand.h"

// What identifies a file's contents without reading them.
struct FileState {
  bool ok = false;
  unsigned long long device = 0, inode = 0;
  long long size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0;
  bool operator==(const FileState& other) const;
};
FileState fileStateOf(const std::string& path);

// Keeps a copy of the wand's single image (a file of several images is not
// kept). `before` is the file's state taken before it was read; a file that
// changed meanwhile is not kept.
void keepDecodedImage(const std::string& path, const FileState& before, MagickWand* decoded);

// The picture kept for `path`, which is no longer kept, when the file is
// still the one it was decoded from; null otherwise.
WandPtr takeDecodedImage(const std::string& path);

// Lets go of every kept picture (the list was emptied).
void forgetDecodedImages();

// The budget in bytes of pixels (at least one picture's worth is needed to
// keep anything); the default follows the machine's memory. Lowering it
// lets go of the oldest pictures at once.
void setDecodedImageBudget(size_t bytes);
size_t decodedImageBudget();
size_t decodedImageBytesHeld();

/*
 * Holds decoded pictures in one process-wide list, looked up by path, with a running total of
 * their pixel bytes. keepDecodedImage puts a copy at the front after making room at the back;
 * takeDecodedImage removes the entry and hands its wand over if the file's state still matches.
 * One mutex guards the list, the total and the budget, while file checks and cloning run outside
 * it.
 */
#include "image/decoded_images.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <list>
#include <mutex>

namespace {

struct KeptImage {
  std::string path;
  FileState state;
  WandPtr image;
  size_t bytes = 0;
};

// A sixteenth of the machine's memory, at most 512 MiB: both a 300-frame
// video-sized set and a hundred 640 x 360 frames fit.
size_t defaultBudget() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
  const size_t memory = pages > 0 && pageSize > 0
                            ? static_cast<size_t>(pages) * static_cast<size_t>(pageSize)
                            : 0;
  return std::min<size_t>(memory / 16, size_t{512} << 20);
}

std::mutex keptMutex;
std::list<KeptImage> kept;  // newest first
size_t heldBytes = 0;
size_t budget = defaultBudget();

// The caller holds keptMutex. With a budget of 100, 90 held in entries of 30 and room for 20
// wanted, one entry goes (60 + 20 fits). An empty list ends the loop even if `room` alone exceeds
// the budget.
void dropOldest(size_t room) {
  while (!kept.empty() && heldBytes + room > budget) {
    heldBytes -= kept.back().bytes;
    kept.pop_back();
  }
}

// The caller holds keptMutex. The first match is the only one, because keepDecodedImage calls this
// before each insertion.
void forgetPath(const std::string& path) {
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->path != path) continue;
    heldBytes -= it->bytes;
    kept.erase(it);
    return;
  }
}

}  // namespace

// Two failed states are unequal, so a file that cannot be examined matches nothing.
bool FileState::operator==(const FileState& other) const {
  return ok && other.ok && device == other.device && inode == other.inode && size == other.size &&
         modifiedSeconds == other.modifiedSeconds &&
         modifiedNanoseconds == other.modifiedNanoseconds;
}

FileState fileStateOf(const std::string& path) {
  struct stat file {};
  FileState state;
  if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return state;
  state.ok = true;
  state.device = file.st_dev;
  state.inode = file.st_ino;
  state.size = file.st_size;
  state.modifiedSeconds = file.st_mtim.tv_sec;
  state.modifiedNanoseconds = file.st_mtim.tv_nsec;
  return state;
}

void keepDecodedImage(const std::string& path, const FileState& before, MagickWand* decoded) {
  if (!before.ok || MagickGetNumberImages(decoded) != 1) return;
  // Without this second look, a file rewritten during decoding would leave pixels filed under a
  // state they may not belong to.
  if (!(fileStateOf(path) == before)) return;
  const size_t bytes = MagickGetImageWidth(decoded) * MagickGetImageHeight(decoded) *
                       sizeof(PixelPacket);
  {
    std::lock_guard<std::mutex> lock(keptMutex);
    if (bytes == 0 || bytes > budget) return;
  }
  // The copy shares the decoded pixels until the caller changes its own.
  WandPtr copy(CloneMagickWand(decoded));
  if (!copy) return;
  std::lock_guard<std::mutex> lock(keptMutex);
  forgetPath(path);
  dropOldest(bytes);
  // Checked again because the lock was released for the cloning, and the budget may have been
  // lowered meanwhile.
  if (heldBytes + bytes > budget) return;
  kept.push_front({path, before, std::move(copy), bytes});
  heldBytes += bytes;
}

WandPtr takeDecodedImage(const std::string& path) {
  const FileState now = fileStateOf(path);
  std::lock_guard<std::mutex> lock(keptMutex);
  auto it = std::find_if(kept.begin(), kept.end(),
                         [&path](const KeptImage& entry) { return entry.path == path; });
  if (it == kept.end()) return nullptr;
  WandPtr image = std::move(it->image);
  const bool current = now == it->state;
  heldBytes -= it->bytes;
  // A stale entry goes too, since its file no longer has the state it was kept under.
  kept.erase(it);
  if (!current) return nullptr;
  return image;
}

void forgetDecodedImages() {
  std::lock_guard<std::mutex> lock(keptMutex);
  kept.clear();
  heldBytes = 0;
}

void setDecodedImageBudget(size_t bytes) {
  std::lock_guard<std::mutex> lock(keptMutex);
  budget = bytes;
  dropOldest(0);
}

size_t decodedImageBudget() {
  std::lock_guard<std::mutex> lock(keptMutex);
  return budget;
}

size_t decodedImageBytesHeld() {
  std::lock_guard<std::mutex> lock(keptMutex);
  return heldBytes;
}

// How the program creates the files of its own folders (frame files in the
// WorkFolder, the viewer page, the desktop launcher): never through a name
// that someone else put there first. A planted symbolic link is not
// followed, and a FIFO or device under the name is never opened, so it can
// neither send the write elsewhere nor hold the writer.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

// A file made by createNewFile, open for writing; closed at destruction.
class NewFile {
public:
  NewFile() = default;
  NewFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~NewFile();
  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Closes the descriptor; false with errno when the close reports a failed write.
  bool close();
  // Closes and removes the file, after a failed write.
  void discard();

private:
  int fd_ = -1;
  std::string path_;
};

// Creates `path` as a new, empty regular file (O_CREAT|O_EXCL|O_NOFOLLOW):
// a name that exists, whatever it is, is left as it is. Invalid, with errno
// set (EEXIST when the name is taken), when it cannot be made.
NewFile createNewFile(const std::string& path, mode_t mode = 0644);

// Creates the first free name that `nextName` gives, asking for a new name
// while the one given is taken; any other failure, or `attempts` taken
// names in a row, ends the walk (invalid, errno set, `path` the last name).
NewFile createFirstFreeFile(const std::function<std::string()>& nextName, int attempts,
                            std::string& path);

// Writes every byte, going on after short writes; false with errno.
bool writeWholeBuffer(int fd, const void* data, size_t size);

// Puts `bytes` under `path` through a new temporary file in its folder and a
// rename: whatever held the name (a link, a FIFO, an old page) is replaced,
// never followed or opened, and a reader never sees half a file. A folder
// under the name stays. False with "PATH: reason" in `error`.
bool replaceFileWith(const std::string& path, std::string_view bytes, mode_t mode,
                     std::string& error);

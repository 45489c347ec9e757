// The project file: the frame list kept across a restart. One tar archive
// (see project_archive.h and docs/project-file.md) holding a text manifest,
// "project.txt", and a copy of every frame file that lives in the WorkFolder;
// the user's own files are referred to by their absolute paths.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "project/add_images.h"
#include "project/frame_list.h"
#include "project/project_archive.h"

inline constexpr int ProjectFormatVersion = 1;
inline const char* const ProjectExtension = ".pgproj";
inline const char* const ProjectManifestName = "project.txt";
inline const char* const ProjectMagicLine = "PelorinGIF project";

// The output panel's choices ("动态图输出设置") as a project keeps them.
struct ProjectPanel {
  int sizeEntry = 0;  // entry of the size list: 0 the first image, 1..13 presets, beyond: a custom size
  int width = 400;    // the size that entry gives
  int height = 400;
  int loopEntry = 0;
  int colourEntry = 3;
  int uniformityEntry = 0;
  int ditherEntry = 0;
};

// One frame of a project as it comes back.
struct ProjectFrame {
  std::string path;  // the file in the frame folder, or the user's own file
  bool stored = false;  // the file came out of the project
  double delay = 0;
  int isTransition = 0;
  FrameText text;
};

struct OpenedProject {
  std::vector<ProjectFrame> frames;
  ProjectPanel panel;
};

enum class ProjectRefusal { None, Unreadable, Foreign, Damaged, Newer, Unsafe };

// The largest manifest a project may have.
inline constexpr size_t MaxManifestBytes = 16u << 20;

// Whether `path` lies inside `workFolder` (the program's frame files).
bool isWorkFolderFile(const std::string& path, const std::string& workFolder);
// Whether any frame's file lives in the WorkFolder only: closing would lose it.
bool holdsWorkFolderFrames(const FrameList& frames, const std::string& workFolder);

// For each frame, the member name its file is stored under in a project
// ("frames/000001.png"), or "" for a file of the user's (a reference).
std::vector<std::string> storedMemberNames(const FrameList& frames, const std::string& workFolder);

// The manifest text for the list and panel; `storedFiles` gives the size
// and checksum of each stored member.
std::string projectManifest(const FrameList& frames, const ProjectPanel& panel,
                            const std::vector<std::string>& storedNames,
                            const std::map<std::string, ArchiveWritten>& storedFiles);

// Writes the project to `path` (a temporary file, then a rename: an old file
// stays as it was when the save fails). False after the message.
bool saveProject(const std::string& path, const FrameList& frames, const ProjectPanel& panel,
                 const std::string& workFolder);

// Reads a project and copies its stored frames into new files of this run's
// frame folder. Nothing is left behind on a refusal; `detail` is the
// system's reason for Unreadable.
ProjectRefusal readProject(const std::string& path, OpenedProject& project, std::string& detail);

// The message of a refusal, through the message service.
void showProjectRefusal(ProjectRefusal refusal, const std::string& path, const std::string& detail);

// Appends the project's frames through the add operation (a missing file of
// the user's gives its usual notice and is left out), then gives each its
// delay, caption and mark. The number of frames added.
int addProjectFrames(AddContext& context, const OpenedProject& project);

// Whether a path names a project file (by its ending).
bool hasProjectExtension(const std::string& path);

// The manifest's text escapes: "\\", "\n", "\r", "\t" and "\xHH" for other
// control characters. unescape is false for a malformed text.
std::string escapeManifestText(const std::string& text);
bool unescapeManifestText(const std::string& text, std::string& plain);

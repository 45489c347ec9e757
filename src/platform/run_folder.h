// The folders a running program keeps to itself inside a shared parent (the
// WorkFolder, the temporary folder). Each is held by a lock on a file in it
// that only a live process holds, so that a later start can tell the folders
// of programs that are gone (killed, crashed) from those of programs still
// running, and remove the first kind only.
#pragma once

#include <string>

// The lock file inside every run folder.
inline const char* const RunFolderLockName = "owner.lock";
// Name prefixes: the window program's own folder inside the WorkFolder, and
// the folders of the window program and of the command-line tool in the
// temporary folder (the image library's temporary copies, partial outputs).
inline const char* const WorkFolderRunPrefix = "run-";
inline const char* const WindowRunPrefix = "pelorin-gif-";
inline const char* const CliRunPrefix = "pelorin-gif-cli-";
// A folder without its lock file (a removal cut short, or a start killed in
// its first instant) counts as gone only after this long without a change.
inline constexpr long UnlockedRunFolderAgeSeconds = 3600;

// Makes "<parent>/<prefix>XXXXXX" (mode 0700, this user's) and holds its lock
// until releaseRunFolder or the end of the process. The folder appears under
// that name only once its lock is held. "" when it cannot be made.
std::string claimRunFolder(const std::string& parent, const std::string& prefix);
// Removes a folder this process claimed, with everything in it, and lets go
// of its lock; any other path is left alone.
void releaseRunFolder(const std::string& folder);
// Every folder this process still holds (the exit paths).
void releaseAllRunFolders();
// A live process (this one included) holds the folder's lock.
bool isRunFolderHeld(const std::string& folder);

// Removes the folders "<parent>/<prefix>XXXXXX" of this user whose program is
// gone, with the partial outputs noted in them; gives how many. Nothing else
// in `parent` is touched: not other names, links, other users' folders, or a
// folder whose lock is held.
int removeStaleRunFolders(const std::string& parent, const std::string& prefix);
// The same for both prefixes of the temporary folder.
int removeStaleTemporaryRuns(const std::string& temporaryFolder);

// From now on every partial output (common/output_file.h) this process makes
// is noted in `folder` (a folder it holds) while it exists, so that one left
// behind by a killed run is removed with the run's folder. "" stops noting.
void notePartialOutputsIn(const std::string& folder);

// Small file helpers used across the program.
#pragma once

#include <string>

// ".jpg", ".jpeg", ".png", ".bmp", ".gif", ".tif", ".tiff", ".psd", ".tbi", any case.
bool hasImageExtension(const std::string& path);
// A regular file that can be opened for reading (not a folder or a pipe).
bool fileExists(const std::string& path);
// The path exists and is a folder.
bool isDirectory(const std::string& path);
// Size in bytes, or -1 when it is no regular file that can be opened.
long long fileSize(const std::string& path);
// The text after the last '/', or the whole path.
std::string fileNamePart(const std::string& path);
// The text before the last '/' ("/" for a file in the root), or "" without one.
std::string folderPart(const std::string& path);
// Joins a folder and a name with one '/'.
std::string joinPath(const std::string& folder, const std::string& name);

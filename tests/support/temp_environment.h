// Temporary folders and environment variables for tests that touch the
// settings store, the user's folders or the image library's environment.
#pragma once

#include <map>
#include <optional>
#include <string>

// A fresh folder (mode 0700) removed with everything in it at destruction.
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// Sets (or, with nullopt, removes) variables for its lifetime.
class ScopedEnvironment {
public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  void set(const std::string& name, const std::optional<std::string>& value);

private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A user of its own: HOME, the XDG folders and PELORIN_GIF_CONFIG_DIR
// all inside one temporary folder.
struct IsolatedUser {
  IsolatedUser();
  TempFolder root;
  ScopedEnvironment environment;
  std::string home, config, data, temporary, settingsFolder;
};

std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);
void makeFolder(const std::string& path);

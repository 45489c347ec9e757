/*
 * Gives a test its own folder and environment, and undoes both when the objects go out of scope.
 * IsolatedUser joins the two: it lays out folders under its TempFolder and points variables at
 * them through its ScopedEnvironment. Members are destroyed in reverse order of declaration, so
 * the variables are restored before the folder tree is removed.
 */
#include "support/temp_environment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

TempFolder::TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/pelorin-test-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern holds the real folder name afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

ScopedEnvironment::~ScopedEnvironment() {
  for (const auto& [name, value] : saved_) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
}

void ScopedEnvironment::set(const std::string& name, const std::optional<std::string>& value) {
  // Only the first change of a name saves its value: after a, b, c the destructor still restores
  // a. nullopt records that the variable was unset.
  if (!saved_.count(name)) {
    const char* old = std::getenv(name.c_str());
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
}

IsolatedUser::IsolatedUser() {
  home = root / "home";
  config = root / "config";
  data = root / "data";
  temporary = root / "tmp";
  settingsFolder = root / "settings";
  // settingsFolder is not created here; only its path is exported.
  for (const std::string& folder : {home, config, data, temporary}) makeFolder(folder);
  environment.set("HOME", home);
  environment.set("XDG_CONFIG_HOME", config);
  environment.set("XDG_DATA_HOME", data);
  environment.set("PELORIN_GIF_CONFIG_DIR", settingsFolder);
  environment.set("PELORIN_GIF_VENDOR_URL", std::nullopt);
}

std::string readText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

void makeFolder(const std::string& path) { std::filesystem::create_directories(path); }

// The per-user settings store that stands in for the registry: a text file
// in the layout of a registry export, one section per key.
//   $PELORIN_GIF_CONFIG_DIR, else $XDG_CONFIG_HOME/PelorinGIF, else ~/.config/PelorinGIF
// Each call is complete in itself: read the file, or lock, rewrite atomically
// and unlock. A damaged or unreadable file reads as absent values; lines that
// do not parse are kept as they are when a value is written, and a file that
// cannot be read is never replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/progress.h"
#include "common/translation.h"

enum class RegistryRoot { CurrentUser };

inline const char* const SettingsKey = "SOFTWARE\\PelorinGIF";

// Copies the value (whatever its stored type) into `buffer`; a value that does
// not fit `capacity` bytes (with its terminating zero) counts as absent. A
// DWORD gives its 4 stored bytes, least significant first.
bool readRegistryString(RegistryRoot root, const std::string& subkey, const std::string& name,
                        char* buffer, size_t capacity);
// `byteCount` includes the terminating zero, as callers pass length + 1.
bool writeRegistryString(RegistryRoot root, const std::string& subkey, const std::string& name,
                         const char* text, size_t byteCount);
// Leaves `destination` untouched on failure; a text value is no DWORD.
bool readRegistryDword(RegistryRoot root, const std::string& subkey, const std::string& name,
                       uint32_t* destination);
bool writeRegistryDword(RegistryRoot root, const std::string& subkey, const std::string& name,
                        uint32_t value);

// The folder and file the store uses.
std::string registryFolder();
std::string registryFilePath();
// The lock file that one writer at a time holds (readers never wait for it).
std::string registryLockPath();

// How long a write waits for the lock while another process holds it. When
// the wait runs out the write fails and the user is told once; later writes
// of the run try once without waiting until one gets the lock again.
inline constexpr int RegistryLockWaitMilliseconds = 3000;
// A wait for the lock ends at once, the write failing, when `flag` is set
// (the command-line tool's Ctrl+C and termination signals). Null: none.
void stopRegistryWaitsOn(const StopFlag* flag);

inline const char* const RegistryLockBusyMessage =
    N_("设置文件正被另一个程序使用（%s），等待 %d 秒后仍未释放，这次的设置没有保存。");

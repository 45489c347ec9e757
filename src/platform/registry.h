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

// The image library's start: the program's own configuration folder (with
// its resource policy) goes first on MAGICK_CONFIGURE_PATH, then the library
// is started once for the whole process.
#pragma once

#include <cstdint>
#include <string>

// The per-user folder that holds the program's own policy.xml:
// $PELORIN_GIF_CONFIG_DIR/magick when that is set (tests), else
// $XDG_CACHE_HOME/PelorinGIF/magick (default ~/.cache/PelorinGIF/magick).
// It never lies in the program folder, which may be read-only. "" when
// there is no home folder. The folder is used only when it is the user's
// alone (not a link, owned by the user, writable by nobody else).
std::string magickConfigFolder();

// Writes the policy file, prepends its folder to MAGICK_CONFIGURE_PATH
// (keeping what is there and the system folder after it) and starts the
// library. Idempotent and thread-safe; call it after start-up has set its own
// MAGICK_* variables and before any other image work.
void startMagick();

// Makes the folder and writes its policy.xml; false (and nothing written)
// when the folder cannot be made or is not the user's alone.
bool prepareMagickConfigFolder(const std::string& folder);

// MAGICK_CONFIGURE_PATH with `folder` first, then the folders of `existing`
// in their order, then the system's configuration folder; each only once.
std::string configurePathWithOwnFolder(const std::string& folder, const std::string& existing);

// The pixel-cache memory limit for a machine with this much memory: half of
// it, at least 512 MiB and at most 4 GiB.
uint64_t policyMemoryBytes(uint64_t physicalBytes);
uint64_t physicalMemoryBytes();
// The pixel-cache disk limit when the temporary folder has this much free
// space: half of it in whole GiB, at least 1 GiB and at most 128 GiB, so that one huge
// picture cannot fill the disk.
uint64_t policyDiskBytes(uint64_t freeBytes);
// Free space in the folder the library puts its cache files in
// (MAGICK_TEMPORARY_PATH, else TMPDIR, else /tmp); 0 when unknown.
uint64_t temporaryFolderFreeBytes();
// That folder.
std::string magickTemporaryFolder();
// The library's coders the policy allows, those of the add-images filter
// (JPEG, GIF, PNG, BMP, under each of the library's names for them): every
// other coder, and every external delegate, is refused.
inline constexpr const char* AllowedImageCoders =
    "GIF,GIF87,JPEG,JPG,PNG,PNG8,PNG24,PNG32,PNG48,PNG64,PNG00,BMP,BMP2,BMP3";
// The text of the program's policy.xml for those limits and that allow-list.
std::string magickPolicyText(uint64_t memoryBytes, uint64_t diskBytes);

// Makes sure the image library finds its coder modules and configuration
// files before any image work: the installation guards, the environment
// variables, the check that decodes four built-in samples, and the repair.
#pragma once

#include <functional>
#include <string>

// Where the library's modules and configuration files are: a bundled copy
// beside the executable ("modules/coders" there), else the installed library.
struct ImageLibraryFolders {
  bool bundled = false;
  std::string coderFolder;      // holds jpeg.so
  std::string configureFolder;  // holds thresholds.xml
  std::string home;             // MAGICK_HOME
};

// The bundled folders when `executableFolder` holds "modules/coders".
bool bundledImageLibrary(const std::string& executableFolder, ImageLibraryFolders& folders);
// The installed library's own folders, as the library reports them.
ImageLibraryFolders installedImageLibrary();
// The bundled copy when there is one, else the installed library.
ImageLibraryFolders imageLibraryFolders(const std::string& executableFolder);

// The files an incomplete installation lacks, checked before anything else.
inline const char* const JpegCoderModule = "jpeg.so";
inline const char* const ThresholdsFile = "thresholds.xml";

// MAGICK_CONFIGURE_PATH with the program's own configuration folder first,
// then `folder`, then what was there (each once).
std::string configurePathWith(const std::string& programConfigFolder, const std::string& folder,
                              const std::string& existing);

// Puts the three variables for `folders` (the program's configuration
// folder staying first on MAGICK_CONFIGURE_PATH).
void putImageLibraryVariables(const ImageLibraryFolders& folders);

enum class Repair { NotAllowed, Allowed };

// Sends an error report (label, text); installed by whoever runs start-up.
using ErrorReporter = std::function<void(const std::string& label, const std::string& text)>;

// True when the library decodes the four built-in samples. With a repair
// allowed, a failure is reported as "validateImageMagick".
bool validateImageMagick(Repair repair, const std::string& programFolder,
                         const ErrorReporter& report);

// Puts the bundled library's variables (unless the user set a module path)
// and starts the library with the program's configuration folder first.
// Nothing asks the library anything before this.
void startImageLibrary(const std::string& executableFolder);

// Validates the started library as it is; when that fails, points the
// variables at the bundled or installed library and validates again, with
// the repair allowed. The second result is final.
bool validateImageLibraryEnvironment(const std::string& executableFolder,
                                     const std::string& programFolder,
                                     const ErrorReporter& report);

// The size in bytes of each built-in sample.
size_t samplePngSize();
size_t sampleJpegSize();
size_t sampleGifSize();
size_t sampleBmpSize();

// The folders every subsystem needs, fixed at start-up.
#pragma once

#include <string>

struct AppPaths {
  std::string programFolder;  // where the program's own files go
  std::string workFolder;     // intermediate frame files
  std::string desktopFolder;
};

// Process-wide; filled by start-up (or by a test). Until then the fields are
// derived on first use from the executable's folder and the environment.
AppPaths& appPaths();

// The per-user registry file: parse anything; writing what was read and
// reading it again must give the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/registry_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  RegistryDocument document = parseRegistryText(text);
  std::string once = formatRegistryText(document);
  std::string twice = formatRegistryText(parseRegistryText(once));
  if (once != twice) std::abort();
  findRegistryValue(document, "SOFTWARE\\PelorinGIF", "gif_default_frame_delay");
  return 0;
}

// The GIF block walk: every input is laid after a GIF89a signature, so the
// fuzzer spends its time in the screen descriptor and the blocks.
#include <cstring>
#include <vector>

#include "fuzz_input_file.h"
#include "project/image_sniff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(6 + size);
  std::memcpy(file.data(), "GIF89a", 6);
  if (size) std::memcpy(file.data() + 6, data, size);
  int result = sniffImageFile(writeFuzzInput(file.data(), file.size()));
  if (result != SniffAnimatedGif && result != SniffUnrecognised && result != SniffStillGif)
    std::abort();
  return 0;
}

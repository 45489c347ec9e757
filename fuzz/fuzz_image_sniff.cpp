// The quick file-type check on arbitrary bytes.
#include "fuzz_input_file.h"
#include "project/image_sniff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Empty input also becomes a file, so a zero-byte image is tested; a result outside the six
  // listed below aborts the run.
  int result = sniffImageFile(writeFuzzInput(data, size));
  if (result != SniffAnimatedGif && result != SniffUnrecognised && result != SniffJpeg &&
      result != SniffPng && result != SniffStillGif && result != SniffBmp)
    std::abort();
  return 0;
}

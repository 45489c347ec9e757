// The header reader (sizes, orientation) on arbitrary bytes.
#include "fuzz_input_file.h"
#include "image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImageHeader header = readImageHeader(writeFuzzInput(data, size));
  if (header.ok && (header.width <= 0 || header.height == 0 || header.size <= 0)) std::abort();
  return 0;
}

// The program's header reader against the image library's own header read
// (ping) on the same bytes: the program must never see a smaller picture
// than the library will decode, or the pixel limits check the wrong size.
#include <cstdio>
#include <cstdlib>

#include "fuzz_input_file.h"
#include "image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = writeFuzzInput(data, size);
  const ImageHeader header = readImageHeader(path);
  const PictureSize pinged = pingImageSize(path);
  if (!header.ok || !pinged.ok) return 0;
  const long long ours = static_cast<long long>(header.width) * std::llabs(header.height);
  if (pinged.width * pinged.height > ours) {
    std::fprintf(stderr, "header %d x %d (%s), library %lld x %lld\n", header.width, header.height,
                 header.format.c_str(), pinged.width, pinged.height);
    std::abort();
  }
  return 0;
}

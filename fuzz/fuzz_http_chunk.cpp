// The chunk-size line reader.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/http_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  long long value = parseHexSize(text);
  if (value < 0) std::abort();
  return 0;
}

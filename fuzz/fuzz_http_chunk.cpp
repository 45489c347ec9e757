// The chunk-size line readers: the line as it comes, and the refusal of a
// line without a hexadecimal digit.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/http_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  long long value = parseHexSize(text);
  if (value < 0) std::abort();
  std::optional<long long> checked = parseChunkSizeLine(text);
  if (checked && *checked != value) std::abort();
  return 0;
}

// The response head parser: the first input byte chooses the request URL's
// shape, the rest is the head.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/http_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const urls[] = {"http://a.example/x/y?z", "http://a.example", "//h/p"};
  std::string head(reinterpret_cast<const char*>(data + 1), size - 1);
  HttpHeader header;
  parseResponseHeader(urls[data[0] % 3], head, header);
  if (header.location.size() >= HttpLocationSize || header.connection.size() >= HttpConnectionSize ||
      header.contentEncoding.size() >= HttpContentEncodingSize ||
      header.contentType.size() >= HttpContentTypeSize || header.charset.size() >= HttpCharsetSize)
    std::abort();
  parseUrl(head);
  return 0;
}

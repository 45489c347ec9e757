// The text side of the HTTP client: URLs, heads, chunk sizes, form encoding.
#include <gtest/gtest.h>

#include "net/http_client.h"

namespace {
// Checks the text handling of the HTTP client without a server or socket: splitting URLs, reading
// chunk sizes and response heads, building request heads and form-encoding values. Most tests run
// a table of inputs through one function and compare the result, naming the input when a row
// fails. They also pin down the limits the network code relies on, such as refused line breaks,
// shortened header values and chunk sizes that stay above the body cap instead of wrapping.
struct UrlCase {
  const char* url;
  // When false, parsing must fail and the fields after it are fillers that are not compared.
  bool ok;
  const char* host;
  const char* path;
  int port;
};

TEST(ParseUrl, SplitsHostPortAndPath) {
  // A missing path becomes "/", and a URL may start at "//". The port must be a plain number in
  // range, so 0, 70000 and "8x" are refused. Line breaks are refused because the path is written
  // into the request head, where they would start a new header line.
  const UrlCase cases[] = {
      {"http://example.test", true, "example.test", "/", 80},
      {"http://example.test/a/b?x=1", true, "example.test", "/a/b?x=1", 80},
      {"HTTP://example.test:8080/x", true, "example.test", "/x", 8080},
      {"https://example.test/x", true, "example.test", "/x", 443},
      {"HTTPS://example.test/x", true, "example.test", "/x", 80},
      {"//example.test:81", true, "example.test", "/", 81},
      {"ftp://example.test/", false, "", "", 0},
      {"example.test/x", false, "", "", 0},
      {"http://example.test:0/", false, "", "", 0},
      {"http://example.test:70000/", false, "", "", 0},
      {"http://example.test:8x/", false, "", "", 0},
      {"http://example.test/a\r\nX-Injected: 1", false, "", "", 0},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.url);
    std::optional<UrlParts> parts = parseUrl(c.url);
    // Must be an ASSERT: the lines below read through the optional, which is empty after a failed
    // parse.
    ASSERT_EQ(parts.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(parts->host, c.host);
    EXPECT_EQ(parts->path, c.path);
    EXPECT_EQ(parts->port, c.port);
  }
}

TEST(ParseHexSize, ReadsPrefixBlanksAndEitherCase) {
  // 1A is 1 * 16 + 10 = 26 and 400 is 4 * 256 = 1024. Reading stops at the first character that is
  // no hex digit, such as ";". An empty line and "zz" give 0 just as "0" does, so a caller cannot
  // tell them from a last chunk by the result.
  const std::pair<const char*, long long> cases[] = {
      {"0x1A", 26}, {"1A", 26}, {"1a", 26}, {"0X1a", 26}, {" \t1a", 26},
      {"1a;name=value", 26}, {"0", 0}, {"", 0}, {"zz", 0}, {"400", 1024},
  };
  for (const auto& [line, size] : cases) EXPECT_EQ(parseHexSize(line), size) << line;
  // Sizes too large for any body stay above the cap instead of wrapping.
  EXPECT_GT(parseHexSize("FFFFFFFFFFFFFFFFFFFFFFFF"), MaxHttpBodySize);
}

TEST(ParseResponseHeader, ReadsFieldsByCaseInsensitivePrefix) {
  HttpHeader h;
  // The head is passed without a final CRLF, so the last line has to be read even though nothing
  // ends it. Field names and "chunked" match in either case, while values such as "Keep-Alive"
  // keep their spelling.
  parseResponseHeader("http://h:8/a/c.html",
                      "HTTP/1.1 200 OK\r\ncontent-length: 12\r\nTRANSFER-ENCODING: CHUNKED\r\n"
                      "Connection: Keep-Alive\r\nContent-Encoding: gzip\r\n"
                      "Content-Type: text/html; Charset=GBK",
                      h);
  EXPECT_EQ(h.contentLength, 12);
  EXPECT_EQ(h.isChunked, 1);
  EXPECT_EQ(h.connection, "Keep-Alive");
  EXPECT_EQ(h.contentEncoding, "gzip");
  EXPECT_EQ(h.contentType, "text/html");
  EXPECT_EQ(h.charset, "GBK");
}

TEST(ParseResponseHeader, MakesLocationAbsolute) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"http://h:8/a/c.html", "b.html", "http://h:8/a/b.html"},
      {"http://h:8/a/c.html", "/d", "http://h:8/d"},
      {"http://h:8/a/c.html", "http://other/x", "http://other/x"},
      {"http://h:8/a/c.html", "https://other/x", "https://other/x"},
      {"http://h/", "b", "http://h/b"},
      {"http://host", "/d", "http://host/d"},
      {"http://host", "b", "http://host/b"},
  };
  for (const auto& [request, value, expected] : cases) {
    HttpHeader h;
    parseResponseHeader(request, std::string("HTTP/1.1 302 Found\r\nLocation: ") + value, h);
    EXPECT_EQ(h.location, expected) << request << " + " << value;
  }
}

TEST(ParseResponseHeader, CutsLongValuesToTheirFields) {
  // 2000 characters exceed the limit of every field checked here.
  std::string longValue(2000, 'v');
  HttpHeader h;
  parseResponseHeader("http://h/", "HTTP/1.1 302 x\r\nLocation: http://h/" + longValue +
                                       "\r\nConnection: " + longValue + "\r\nContent-Encoding: " +
                                       longValue + "\r\nContent-Type: " + longValue +
                                       ";charset=" + longValue,
                      h);
  // Values are cut, not refused, and keep at most one character less than the field's size.
  EXPECT_EQ(h.location.size(), HttpLocationSize - 1);
  EXPECT_EQ(h.connection.size(), HttpConnectionSize - 1);
  EXPECT_EQ(h.contentEncoding.size(), HttpContentEncodingSize - 1);
  EXPECT_EQ(h.contentType.size(), 127u);
  EXPECT_EQ(h.charset.size(), 15u);
}

TEST(ParseResponseHeader, FlagsAContentLengthThatIsNoNumber) {
  // The whole value must consist of digits: "12x" is flagged although it starts with a number, and
  // so is an empty one.
  for (const char* value : {"-5", "abc", "12x", ""}) {
    HttpHeader h;
    parseResponseHeader("http://h/", std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + value, h);
    EXPECT_TRUE(h.contentLengthInvalid) << value;
  }
}

TEST(BuildRequestHead, GetWithRefererAndCookieInOrder) {
  UrlParts url{"example.test", "/a/b", 8080};
  std::optional<std::string> head = buildRequestHead(url, "k=v", "http://r/", 0, nullptr);
  ASSERT_TRUE(head);
  // The comparison includes the blank line that ends the head, without which a server would go on
  // waiting for more fields.
  EXPECT_EQ(*head, std::string("GET /a/b HTTP/1.0\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                               "User-Agent: ") +
                       HttpUserAgent +
                       "\r\nHost: example.test:8080\r\nReferer: http://r/\r\n"
                       "Connection: close\r\nCookie: k=v\r\n\r\n");
}

TEST(BuildRequestHead, PostKeepAliveOnDefaultPort) {
  UrlParts url{"example.test", "/p", 80};
  std::string body = "a=1&b=2";
  // Empty strings leave out the Cookie and Referer lines. The body pointer selects POST and adds
  // the two content fields, with the length of 7 taken from the body.
  std::optional<std::string> head = buildRequestHead(url, "", "", 1, &body);
  ASSERT_TRUE(head);
  EXPECT_EQ(*head, std::string("POST /p HTTP/1.1\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                               "User-Agent: ") +
                       HttpUserAgent +
                       "\r\nHost: example.test\r\nContent-Type: application/x-www-form-urlencoded"
                       "\r\nContent-Length: 7\r\nConnection: keep-alive\r\n\r\n");
}

TEST(BuildRequestHead, HostLineCarriesOnlyUnusualPorts) {
  // UrlParts carries no scheme, so 80 and 443 are both left out of the Host line whichever scheme
  // the URL had.
  for (int port : {80, 443}) {
    std::optional<std::string> head = buildRequestHead({"h", "/", port}, nullptr, nullptr, 0, nullptr);
    ASSERT_TRUE(head);
    EXPECT_NE(head->find("\r\nHost: h\r\n"), std::string::npos) << port;
  }
  std::optional<std::string> odd = buildRequestHead({"h", "/", 8443}, nullptr, nullptr, 0, nullptr);
  ASSERT_TRUE(odd);
  EXPECT_NE(odd->find("\r\nHost: h:8443\r\n"), std::string::npos);
}

TEST(BuildRequestHead, RefusesOverlongOrInjectedInputs) {
  UrlParts url{"example.test", "/", 80};
  // The cookie alone is 8192 bytes, so the head cannot fit together with its other lines. An
  // overlong head is refused as a whole and not cut.
  std::string longCookie(8192, 'c');
  EXPECT_FALSE(buildRequestHead(url, longCookie.c_str(), nullptr, 0, nullptr));
  EXPECT_FALSE(buildRequestHead(url, "a=b\r\nX-Evil: 1", nullptr, 0, nullptr));
  // A single LF is enough to be refused, not just the CRLF pair of the row above.
  EXPECT_FALSE(buildRequestHead(url, nullptr, "http://r/\nX: y", 0, nullptr));
  UrlParts longPath{"example.test", "/" + std::string(9000, 'p'), 80};
  EXPECT_FALSE(buildRequestHead(longPath, nullptr, nullptr, 0, nullptr));
}

TEST(UrlEncode, KeepsUnreservedAndEncodesTheRest) {
  // The last three bytes are one Chinese character in UTF-8 and become %E4%B8%AD. Unlike "-", "."
  // and "_", the "~" is encoded too.
  const std::string text = "a Z09-._~/\xe4\xb8\xad";
  size_t length = 0;
  std::optional<std::string> out = urlEncode(text.c_str(), text.size(), &length);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "a+Z09-._%7E%2F%E4%B8%AD");
  EXPECT_EQ(length, out->size());
  EXPECT_EQ(urlEncode("", 0), std::optional<std::string>(""));
  // Null gives no result even with length 0, which keeps it apart from the empty string above.
  EXPECT_FALSE(urlEncode(nullptr, 0));
  // The array has no terminator, so the encoder must go by the given length. It must not stop at
  // the zero byte either, which becomes %00.
  const char withZero[] = {'a', '\0', 'b'};
  EXPECT_EQ(urlEncode(withZero, 3), std::optional<std::string>("a%00b"));
}
}  // namespace

// The HTTP client against a scripted server on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/http_client.h"
#include "support/local_http_server.h"

namespace {
using Response = std::string;

// Callers end each header line with CRLF themselves; an empty string gives a head with no fields
// beyond the status line.
std::string ok(const std::string& headers, const std::string& body) {
  return LocalHttpServer::response("HTTP/1.1 200 OK", headers, body);
}

// Serves every request of every connection with `answer(request)`, then
// closes when the answer asks for it.
LocalHttpServer::Handler answering(std::function<Response(const ReceivedRequest&)> answer,
                                   bool closeAfterEach = false) {
  // The answer function is copied into the handler, so a temporary lambda may be passed. Whatever
  // that lambda captures by reference must still outlive the server.
  return [answer, closeAfterEach](ServerConnection& c) {
    // An empty optional means there is no further request on this connection and ends the handler.
    while (std::optional<ReceivedRequest> request = c.readRequest()) {
      if (!c.send(answer(*request)) || closeAfterEach) return;
    }
  };
}

class HttpClientTest : public ::testing::Test {
protected:
  void SetUp() override {
    socket_pool_init();
    // The timeouts are global and in milliseconds. The third bounds a wait for incoming data and
    // the fourth the whole request with its redirects; the tests below shorten one of these and
    // leave the rest generous.
    setHttpTimeouts(HttpTimeouts{5000, 5000, 5000, 20000});
  }
  // Puts the default timeouts back, so a test that shortened them does not affect the next one.
  void TearDown() override { setHttpTimeouts(HttpTimeouts{}); }
};

TEST_F(HttpClientTest, SendsTheHeadInItsOrderAndReadsContentLength) {
  LocalHttpServer server(answering([](const ReceivedRequest&) {
    return ok("Content-Length: 5\r\nConnection: close\r\n", "hello");
  }));
  // After the URL come the cookie, the referer, the keep-alive flag and the depth; a form body may
  // follow. Without keep-alive the request goes out as HTTP/1.0 with "Connection: close".
  HttpResult r = httpRequest(server.url("/a?b=1"), "k=v", "http://ref/", 0, 0);
  ASSERT_EQ(r.ok, 1) << r.errorText;
  EXPECT_EQ(r.body, "hello");
  EXPECT_EQ(r.bodyLength, 5);
  // The kept header stops before the blank line and has no trailing CRLF.
  EXPECT_EQ(r.header, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close");
  ASSERT_EQ(server.requests().size(), 1u);
  // The whole head is compared, so a changed field order fails as well as a changed value. The
  // port appears in the Host line because it is not a default one.
  EXPECT_EQ(server.requests()[0].head,
            std::string("GET /a?b=1 HTTP/1.0\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                        "User-Agent: ") +
                HttpUserAgent + "\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                "\r\nReferer: http://ref/\r\nConnection: close\r\nCookie: k=v");
}

TEST_F(HttpClientTest, PostsTheFormBody) {
  LocalHttpServer server(answering([](const ReceivedRequest& r) {
    return ok("Content-Length: " + std::to_string(r.body.size()) + "\r\n", r.body);
  }));
  std::string body = "a=1&b=%E4%B8%AD";
  // Passing a body turns the request into a POST. The server echoes it, so the body is checked in
  // both directions.
  HttpResult r = httpRequest(server.url("/post"), nullptr, nullptr, 1, 0, &body);
  ASSERT_EQ(r.ok, 1) << r.errorText;
  EXPECT_EQ(r.body, body);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].method, "POST");
  // The body counts 15 bytes in its encoded form: "a=1&b=" is 6 and "%E4%B8%AD" is 9.
  EXPECT_NE(server.requests()[0].head.find("\r\nContent-Length: 15\r\nConnection: keep-alive"),
            std::string::npos);
}

TEST_F(HttpClientTest, RefusesABadUrlAtOnceWithoutRetry) {
  // The scheme is refused while the URL is parsed, before there is a connection, which is why the
  // error is of the request kind and not the response kind.
  HttpResult r = httpRequest("ftp://127.0.0.1/", nullptr, nullptr, 1, 0);
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.errorKind, HttpErrorRequest);
  EXPECT_EQ(r.errorText, "网址不符合规范");
}

TEST_F(HttpClientTest, ReportsARefusedConnection) {
  // Binding with port 0 lets the system pick a free port, getsockname reads which one it was, and
  // closing the socket frees it again. A fixed port number might be in use on the test machine.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t size = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
  close(s);  // nothing listens on that port now
  HttpResult r = httpRequest("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/",
                             nullptr, nullptr, 0, 0);
  EXPECT_EQ(r.errorKind, HttpErrorRequest);
  // 111 is ECONNREFUSED on Linux.
  EXPECT_EQ(r.errorText, "使用非阻塞方式连接发生错误，错误码:111");
}

TEST_F(HttpClientTest, AcceptsTenMebibytesAndRefusesOneByteMore) {
  // 10485760 is 10 * 1024 * 1024, the largest body accepted.
  std::string big(10485760, 'x');
  LocalHttpServer server([&](ServerConnection& c) {
    std::optional<ReceivedRequest> request = c.readRequest();
    if (!request) return;
    if (request->path == "/exact") {
      c.send(ok("Content-Length: 10485760\r\n", big));
    } else {
      // Only the head: the client must give up before waiting for a body.
      c.send(ok("Content-Length: 10485761\r\n", ""));
      // Keeping the connection open separates the two outcomes: a client that waited for the body
      // would run into its receive timeout and report another text.
      c.waitForClose();
    }
  });
  HttpResult exact = httpRequest(server.url("/exact"), nullptr, nullptr, 0, 0);
  ASSERT_EQ(exact.ok, 1) << exact.errorText;
  EXPECT_EQ(exact.bodyLength, 10485760);
  HttpResult over = httpRequest(server.url("/over"), nullptr, nullptr, 0, 0);
  EXPECT_EQ(over.errorKind, HttpErrorResponse);
  EXPECT_EQ(over.errorText, "header.contentLength: 10485761, 大于10M");
}

TEST_F(HttpClientTest, DecodesChunkSizesInEveryNotation) {
  const std::string piece(26, 'q');
  // All three spell 26, the length of the piece: 1 * 16 + 10.
  for (const char* size : {"0x1A", "1A", "1a"}) {
    LocalHttpServer server(answering([&](const ReceivedRequest&) {
      return ok("Transfer-Encoding: chunked\r\n",
                std::string(size) + "\r\n" + piece + "\r\n0\r\n\r\n");
    }));
    HttpResult r = httpRequest(server.url("/"), nullptr, nullptr, 1, 0);
    ASSERT_EQ(r.ok, 1) << size << ": " << r.errorText;
    EXPECT_EQ(r.body, piece) << size;
    // A single request shows that the keep-alive attempt itself succeeded. A failed one would be
    // repeated without keep-alive, and that retry could hide the failure.
    EXPECT_EQ(server.requests().size(), 1u) << size;
  }
}

TEST_F(HttpClientTest, DecodesChunksArrivingOneByteAtATime) {
  // The sizes are hexadecimal: 3 bytes, 1a = 26 bytes and 10 = 16 bytes, 45 in total. The
  // extension after ";" and the trailer line must be skipped and must not reach the body.
  const std::string body = "3\r\nabc\r\n1a;ext=1\r\n" + std::string(26, 'z') +
                           "\r\n10\r\n0123456789abcdef\r\n0\r\nTrailer: x\r\n\r\n";
  LocalHttpServer server([&](ServerConnection& c) {
    if (!c.readRequest()) return;
    std::string all = ok("Transfer-Encoding: chunked\r\nConnection: close\r\n", body);
    // Sending single bytes lets a read end anywhere, in the middle of a size line, between CR and
    // LF or inside the data, so the decoder has to carry its state from one read to the next.
    for (char byte : all)
      if (!c.send(std::string(1, byte))) return;
  });
  HttpResult r = httpRequest(server.url("/"), nullptr, nullptr, 0, 0);
  ASSERT_EQ(r.ok, 1) << r.errorText;
  EXPECT_EQ(r.body, "abc" + std::string(26, 'z') + "0123456789abcdef");
}

TEST_F(HttpClientTest, PrefersChunkedOverContentLength) {
  LocalHttpServer server(answering([](const ReceivedRequest&) {
    // The length of 3 contradicts the five decoded bytes. Getting "hello" shows that the chunk
    // framing decides where the body ends and that the stated length is not held against it.
    return ok("Content-Length: 3\r\nTransfer-Encoding: chunked\r\n", "5\r\nhello\r\n0\r\n\r\n");
  }));
  HttpResult r = httpRequest(server.url("/"), nullptr, nullptr, 1, 0);
  ASSERT_EQ(r.ok, 1) << r.errorText;
  EXPECT_EQ(r.body, "hello");
}

// The stream ends inside a piece.
TEST_F(HttpClientTest, ChunkedBodyWithoutItsLastChunkFailsWithoutKeepAlive) {
  LocalHttpServer server([](ServerConnection& c) {
    // The chunk announces 0x1a = 26 bytes but 20 follow, and then the handler returns and the
    // connection closes.
    if (c.readRequest()) c.send(ok("Transfer-Encoding: chunked\r\n", "1a\r\n" + std::string(20, 'a')));
  });
  HttpResult r = httpRequest(server.url("/"), nullptr, nullptr, 0, 0);
  EXPECT_EQ(r.ok, 0);
  // The size is -1 because no Content-Length was given. A ret of 0 is an orderly close by the
  // peer, so errno stays 0.
  EXPECT_EQ(r.errorText, "文件大小:-1, 实际接收到的文件大小:20, ret:0, errno:0");
}

TEST_F(HttpClientTest, ChunkedBodyWithoutItsLastChunkFailsWithKeepAlive) {
  LocalHttpServer server([](ServerConnection& c) {
    if (c.readRequest()) c.send(ok("Transfer-Encoding: chunked\r\n", "1a\r\n" + std::string(20, 'a')));
  });
  // Depth 8 is never retried, so the keep-alive failure text shows.
  HttpResult r = httpRequest(server.url("/"), nullptr, nullptr, 1, 8);
  EXPECT_EQ(r.ok, 0);
  // The same stream gives another text here: with keep-alive a body counts as complete through its
  // known length or its last chunk, and this one has neither.
  EXPECT_EQ(r.errorText,
            "(fileSize:未定义, readTotal:20), (header.isChunked:1, isChunkReceiveCompleted:0)");
}

TEST_F(HttpClientTest, HeadMayFillTheBufferButNotExceedIt) {
  // Pads the head so that it is exactly `total` bytes with its blank line. The fixed parts take 43
  // + 4 bytes, so 8192 needs 8145 of padding. A total below 47 would wrap the unsigned
  // subtraction.
  auto headOfSize = [](size_t total) {
    std::string start = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Pad: ";
    std::string end = "\r\n\r\n";
    return start + std::string(total - start.size() - end.size(), 'p') + end;
  };
  LocalHttpServer server(answering(
      [&](const ReceivedRequest& r) { return headOfSize(r.path == "/fits" ? 8192 : 8193) + "ok"; },
      true));
  // The body "ok" follows directly after a head that fills the buffer to its last byte, so it has
  // to be read separately and still arrive whole.
  HttpResult fits = httpRequest(server.url("/fits"), nullptr, nullptr, 0, 0);
  ASSERT_EQ(fits.ok, 1) << fits.errorText;
  EXPECT_EQ(fits.body, "ok");
  // One byte more and the buffer is full before the blank line is complete, which ends the
  // request.
  HttpResult over = httpRequest(server.url("/over"), nullptr, nullptr, 0, 0);
  EXPECT_EQ(over.errorKind, HttpErrorResponse);
  EXPECT_EQ(over.errorText, "读取 HTTP_BUFFER_SIZE 字节, 还没有读取完整个 HTTP Head.");
}

TEST_F(HttpClientTest, FollowsRelativeAndAbsoluteRedirects) {
  // The handler needs the port for an absolute Location, but the port is known only once the
  // server exists. It is captured by reference and set before the first request.
  int port = 0;
  LocalHttpServer server(answering([&](const ReceivedRequest& r) {
    if (r.path == "/a/c.html")
      return LocalHttpServer::response("HTTP/1.1 302 Found",
                                       "Location: b.html\r\nContent-Length: 0\r\n", "");
    if (r.path == "/a/b.html")
      return LocalHttpServer::response("HTTP/1.0 301 Moved",
                                       "Location: /d\r\nContent-Length: 0\r\n", "");
    if (r.path == "/d")
      return LocalHttpServer::response(
          "HTTP/1.1 302 Found",
          "Location: http://127.0.0.1:" + std::to_string(port) + "/e\r\nContent-Length: 0\r\n",
          "");
    // Other paths are answered with the path itself, so the body names the page where the chain
    // ended.
    return ok("Content-Length: " + std::to_string(r.path.size()) + "\r\n", r.path);
  }));
  port = server.port();
  HttpResult r = httpRequest(server.url("/a/c.html"), nullptr, nullptr, 0, 0);
  ASSERT_EQ(r.ok, 1) << r.errorText;
  EXPECT_EQ(r.body, "/e");
  std::vector<std::string> paths;
  for (const ReceivedRequest& q : server.requests()) paths.push_back(q.path);
  // "b.html" resolves against the folder of /a/c.html, "/d" against the host, and the last
  // Location is taken as it stands.
  EXPECT_EQ(paths, (std::vector<std::string>{"/a/c.html", "/a/b.html", "/d", "/e"}));
  // Redirects are followed with keep-alive whatever the first request asked.
  EXPECT_NE(server.requests()[1].head.find("Connection: keep-alive"), std::string::npos);
}

// /r/N redirects to /r/N+1 until N reaches `last`, which answers 200.
LocalHttpServer::Handler redirectChain(int last) {
  return answering([last](const ReceivedRequest& r) {
    // Drops "/r/" and reads the number: "/r/0" gives 0. std::stoi throws on a path without one, so
    // requests must start at /r/N.
    int n = std::stoi(r.path.substr(3));
    if (n == last) return ok("Content-Length: 4\r\n", "done");
    return LocalHttpServer::response(
        "HTTP/1.1 302 Found",
        "Location: /r/" + std::to_string(n + 1) + "\r\nConnection: keep-alive\r\nContent-Length: 0\r\n",
        "");
  });
}

TEST_F(HttpClientTest, FollowsEightRedirects) {
  LocalHttpServer server(redirectChain(8));
  HttpResult r = httpRequest(server.url("/r/0"), nullptr, nullptr, 1, 0);
  ASSERT_EQ(r.ok, 1) << r.errorText;
  EXPECT_EQ(r.body, "done");
  // /r/0 to /r/7 redirect and /r/8 answers: eight redirects, nine requests.
  EXPECT_EQ(server.requests().size(), 9u);
}

TEST_F(HttpClientTest, RefusesTheNinthRedirectWithoutRetry) {
  LocalHttpServer server(redirectChain(9));
  HttpResult r = httpRequest(server.url("/r/0"), nullptr, nullptr, 1, 0);
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.errorKind, HttpErrorResponse);
  EXPECT_EQ(r.errorText, "HTTP连继跳转已超过允许的次数。");
  // /r/0 to /r/8 are requested and each redirects. The ninth redirect is refused, so /r/9 is not
  // asked for. A retry of the chain would push the count above nine.
  EXPECT_EQ(server.requests().size(), 9u);
}

TEST_F(HttpClientTest, ClosesARedirectedKeepAliveSocketInsteadOfPoolingIt) {
  LocalHttpServer server([](ServerConnection& c) {
    while (std::optional<ReceivedRequest> r = c.readRequest()) {
      if (r->path == "/from")
        // The body stays unread by the client; reusing this socket would
        // make "stale" the start of the next response.
        c.send(LocalHttpServer::response(
            "HTTP/1.1 302 Found", "Location: /to\r\nConnection: keep-alive\r\nContent-Length: 5\r\n",
            "stale"));
      else
        c.send(ok("Content-Length: 5\r\n", "fresh"));
    }
  });
  HttpResult r = httpRequest(server.url("/from"), nullptr, nullptr, 1, 0);
  ASSERT_EQ(r.ok, 1) << r.errorText;
  EXPECT_EQ(r.body, "fresh");
  ASSERT_EQ(server.requests().size(), 2u);
  // The follow-up request must arrive on the second connection, since the first still holds the
  // five unread bytes.
  EXPECT_EQ(server.requests()[1].connection, 2);
}

TEST_F(HttpClientTest, RetriesAKeepAlive404WithoutKeepAlive) {
  LocalHttpServer server(answering([](const ReceivedRequest&) {
    // The answer is complete and leaves the connection usable, so it is the status alone that
    // causes the retry.
    return LocalHttpServer::response("HTTP/1.1 404 Not Found", "Content-Length: 0\r\n", "");
  }));
  HttpResult r = httpRequest(server.url("/missing"), nullptr, nullptr, 1, 0);
  EXPECT_EQ(r.errorKind, HttpErrorResponse);
  EXPECT_EQ(r.errorText, "404 Not Found - 文件不存在");
  std::vector<ReceivedRequest> requests = server.requests();
  // The first request is the keep-alive attempt with HTTP/1.1, the second its repetition with
  // HTTP/1.0 and "Connection: close".
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].head.find("HTTP/1.1\r\n"), std::string::npos);
  EXPECT_NE(requests[1].head.find("HTTP/1.0\r\n"), std::string::npos);
  EXPECT_NE(requests[1].head.find("Connection: close"), std::string::npos);

  HttpResult once = httpRequest(server.url("/missing"), nullptr, nullptr, 0, 0);
  EXPECT_EQ(once.errorText, "404 Not Found - 文件不存在");
  // A request made without keep-alive is not repeated: two requests from before plus one.
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(HttpClientTest, ReadsABodyWithoutLengthUntilTheClose) {
  // The server closes after the answer, and that close is the only sign of where the body ends.
  LocalHttpServer server(answering([](const ReceivedRequest&) { return ok("", "until close"); }, true));
  HttpResult plain = httpRequest(server.url("/"), nullptr, nullptr, 0, 0);
  ASSERT_EQ(plain.ok, 1) << plain.errorText;
  EXPECT_EQ(plain.body, "until close");
  EXPECT_EQ(server.requests().size(), 1u);

  // With keep-alive the length is unknown, so it fails and the retry wins.
  HttpResult kept = httpRequest(server.url("/"), nullptr, nullptr, 1, 0);
  ASSERT_EQ(kept.ok, 1) << kept.errorText;
  EXPECT_EQ(kept.body, "until close");
  // One request for the plain call and two for the keep-alive call, the failed attempt and its
  // retry.
  EXPECT_EQ(server.requests().size(), 3u);

  // Depth 8 suppresses the retry and so exposes the error of the keep-alive attempt itself; "until
  // close" is 11 bytes.
  HttpResult noRetry = httpRequest(server.url("/"), nullptr, nullptr, 1, 8);
  EXPECT_EQ(noRetry.errorText,
            "(fileSize:未定义, readTotal:11), (header.isChunked:0, isChunkReceiveCompleted:0)");
}

TEST_F(HttpClientTest, ReusesAPooledSocket) {
  LocalHttpServer server(answering([](const ReceivedRequest&) { return ok("Content-Length: 2\r\n", "ok"); }));
  for (int i = 0; i < 3; ++i) {
    HttpResult r = httpRequest(server.url("/"), nullptr, nullptr, 1, 0);
    ASSERT_EQ(r.ok, 1) << r.errorText;
  }
  EXPECT_EQ(server.requests().size(), 3u);
  // Three requests over one connection mean that the socket went back to the pool after each
  // complete response. The request count of three also rules out hidden retries.
  EXPECT_EQ(server.connections(), 1);
}

// A complete keep-alive response that says "Connection: close" (any case)
// ends its socket: the next keep-alive request opens a fresh connection and
// needs no retry. Without the word the socket goes back to the pool.
TEST_F(HttpClientTest, ConnectionCloseKeepsASocketOutOfThePool) {
  // The number is how many connections two requests in a row need: 2 if the first socket was
  // closed, 1 if it was reused.
  const std::pair<const char*, int> cases[] = {
      {"Connection: close\r\n", 2}, {"Connection: CLOSE\r\n", 2}, {"Connection: keep-alive\r\n", 1}};
  for (const auto& [connection, connections] : cases) {
    SCOPED_TRACE(connection);
    std::string headers = std::string(connection) + "Content-Length: 2\r\n";
    // Each case gets a server of its own, so its connection count starts afresh. The headers
    // string is declared first because the handler refers to it.
    LocalHttpServer server(answering([&](const ReceivedRequest&) { return ok(headers, "ok"); }));
    for (int i = 0; i < 2; ++i) {
      HttpResult r = httpRequest(server.url("/"), nullptr, nullptr, 1, 0);
      ASSERT_EQ(r.ok, 1) << r.errorText;
    }
    std::vector<ReceivedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The second request still asks for keep-alive, so it is a first attempt on a new connection
    // and not a retry.
    EXPECT_NE(requests[1].head.find("Connection: keep-alive"), std::string::npos);
    EXPECT_EQ(server.connections(), connections);
  }
}

TEST_F(HttpClientTest, RetriesWhenThePeerClosedAPooledSocket) {
  // Each connection answers one request and closes, though the response
  // promised nothing of the kind.
  LocalHttpServer server(
      answering([](const ReceivedRequest&) { return ok("Content-Length: 2\r\n", "ok"); }, true));
  // The length is known, so this response is complete and its socket is pooled although the server
  // closes its end.
  HttpResult first = httpRequest(server.url("/"), nullptr, nullptr, 1, 0);
  ASSERT_EQ(first.ok, 1) << first.errorText;
  HttpResult second = httpRequest(server.url("/"), nullptr, nullptr, 1, 0);
  ASSERT_EQ(second.ok, 1) << second.errorText;
  std::vector<ReceivedRequest> requests = server.requests();
  // The attempt over the dead socket is not recorded by the server. What it sees is the first call
  // and the second call's retry, which carries "Connection: close".
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].head.find("Connection: close"), std::string::npos);
}

TEST_F(HttpClientTest, GivesUpOnAPeerThatSendsNothing) {
  // 200 ms for incoming data keeps the test short; the overall limit of 20 s stays far away, so it
  // is the receive timeout that ends each attempt.
  setHttpTimeouts(HttpTimeouts{5000, 5000, 200, 20000});
  LocalHttpServer server([](ServerConnection& c) {
    // Holding the connection open makes the client run into its timeout. A close would show as
    // ret:0 instead.
    if (c.readRequest()) c.waitForClose();
  });
  HttpResult r = httpRequest(server.url("/"), nullptr, nullptr, 1, 0);
  EXPECT_EQ(r.errorKind, HttpErrorResponse);
  // Errno 11 is EAGAIN on Linux, which a receive reports when its timeout expires; no byte had
  // arrived.
  EXPECT_EQ(r.errorText, "读取 HTTP Head 失败: 已接收:0, ret:-1, errno:11");
  EXPECT_EQ(server.requests().size(), 2u);  // the keep-alive attempt and its retry
}

TEST_F(HttpClientTest, PassesOverAnInterimContinueHead) {
  LocalHttpServer server(answering([](const ReceivedRequest&) {
    // The interim head has a blank line of its own. Taking it for the final head would leave the
    // real status line at the start of the body.
    return "HTTP/1.1 100 Continue\r\n\r\n" + ok("Content-Length: 2\r\n", "ok");
  }));
  HttpResult r = httpRequest(server.url("/"), nullptr, nullptr, 0, 0);
  ASSERT_EQ(r.ok, 1) << r.errorText;
  EXPECT_EQ(r.body, "ok");
}

TEST_F(HttpClientTest, ReportsUnusableResponses) {
  // An unknown body size is -1 and prints as the unsigned 4294967295 in the "读取失败3" text. With
  // "Content-Length: 7" the same broken stream prints 7. The one byte received there is the "1" of
  // a size line that was cut off.
  const std::pair<std::string, std::string> cases[] = {
      {ok("Content-Encoding: gzip\r\nContent-Length: 2\r\n", "ok"),
       "暂不支持处理 header.contentEncoding:gzip"},
      {LocalHttpServer::response("HTTP/1.1 500 Oops", "Content-Length: 0\r\n", ""),
       "返回错误的http状态码:\nHTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n"},
      {LocalHttpServer::response("HTTP/1.1 302 Found", "Content-Length: 0\r\n", ""),
       "返回错误的http状态码:\nHTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n"},
      {ok("Content-Length: 2\r\n", "toolong"),
       "读取的数据大小:7, http header 返回的 Content-Length:2"},
      {ok("Content-Length: 9\r\n", "short"), "文件大小:9, 实际接收到的文件大小:5, ret:0, errno:0"},
      {ok("Content-Length: -4\r\n", "x"), "header.contentLength: 不是有效的数字"},
      {ok("Content-Length: 99999999999\r\n", "x"), "header.contentLength: 99999999999, 大于10M"},
      {ok("Transfer-Encoding: chunked\r\n", "2\r\nok\r\n0\r\n"),
       "读取chunk最后的结束符时出错: syCount:0, bufferSize:8192, ret:0, errno:0"},
      {ok("Transfer-Encoding: chunked\r\n", "2\r\nok\r\n1"),
       "读取失败3: body大小:4294967295, 实际接收到的body大小:1, ret:0, errno:0"},
      {ok("Content-Length: 7\r\nTransfer-Encoding: chunked\r\n", "2\r\nok\r\n1"),
       "读取失败3: body大小:7, 实际接收到的body大小:1, ret:0, errno:0"},
  };
  for (const auto& [response, text] : cases) {
    LocalHttpServer server(answering([&](const ReceivedRequest&) { return response; }, true));
    // Without keep-alive there is one attempt, so the text belongs to that response and not to a
    // retry. The server closes after each answer, which gives the ret:0 in the truncated cases.
    HttpResult r = httpRequest(server.url("/"), nullptr, nullptr, 0, 0);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.errorKind, HttpErrorResponse);
    EXPECT_EQ(r.errorText, text);
  }
}

// A hostile peer can make the client spend no more than its caps.
TEST_F(HttpClientTest, HostilePeersHitTheCaps) {
  // 100000 in hexadecimal is 1048576, so each repetition carries one mebibyte of data.
  const std::string megabyteChunk = "100000\r\n" + std::string(0x100000, 'm') + "\r\n";
  // `play` writes the whole response once the request has been read. An empty `text` marks a case
  // whose byte total depends on how the data arrives, so just the start of its error is compared.
  struct Case {
    const char* name;
    std::function<void(ServerConnection&)> play;
    std::string text;
  };
  // Ten one-mebibyte chunks reach 10485760 and are still allowed; the eleventh makes 11534336 and
  // fails. An announced size counts before its data arrives, and an oversized one stops growing at
  // 268435455, which is 0xFFFFFFF. The endless size line is given up when the buffer holds 8192
  // bytes.
  const Case cases[] = {
      {"endless chunks",
       [&](ServerConnection& c) {
         c.send(ok("Transfer-Encoding: chunked\r\n", ""));
         c.repeatUntilClosed(megabyteChunk);
       },
       "header.contentLength: -1, readTotal:11534336 > 10M"},
      {"huge announced chunk",
       [](ServerConnection& c) {
         c.send(ok("Transfer-Encoding: chunked\r\n", "FFFFFFFFFFFF\r\n"));
         c.repeatUntilClosed("x");
       },
       "header.contentLength: -1, readTotal:268435455 > 10M"},
      {"endless size line",
       [](ServerConnection& c) {
         c.send(ok("Transfer-Encoding: chunked\r\n", ""));
         c.repeatUntilClosed("1111");
       },
       "读取失败3: body大小:4294967295, 实际接收到的body大小:8192, ret:0, errno:0"},
      {"endless trailer",
       [](ServerConnection& c) {
         c.send(ok("Transfer-Encoding: chunked\r\n", "0\r\n"));
         c.repeatUntilClosed("T");
       },
       "读取完 HTTP_BUFFER_SIZE 长度, 也没有找到 chunk 最后一个结束符"},
      {"head that never ends",
       [](ServerConnection& c) {
         c.send("HTTP/1.1 200 OK\r\n");
         c.repeatUntilClosed("X-Header: value\r\n");
       },
       "读取 HTTP_BUFFER_SIZE 字节, 还没有读取完整个 HTTP Head."},
      {"endless body without length",
       [](ServerConnection& c) {
         c.send(ok("", ""));
         c.repeatUntilClosed(std::string(65536, 'b'));
       },
       ""},
  };
  for (const Case& test : cases) {
    LocalHttpServer server([&](ServerConnection& c) {
      if (c.readRequest()) test.play(c);
    });
    HttpResult r = httpRequest(server.url("/"), nullptr, nullptr, 0, 0);
    EXPECT_EQ(r.ok, 0) << test.name;
    if (!test.text.empty()) EXPECT_EQ(r.errorText, test.text) << test.name;
    else EXPECT_EQ(r.errorText.rfind("header.contentLength: -1, readTotal:", 0), 0u) << r.errorText;
    // The cap holds for the body left in a failed result too, not just for accepted ones.
    EXPECT_LE(r.body.size(), static_cast<size_t>(MaxHttpBodySize)) << test.name;
  }
}

TEST_F(HttpClientTest, APeerThatTricklesIsCutOffByTheRequestDeadline) {
  // The receive limit stays at 5 s and the limit for the whole request drops to 300 ms.
  setHttpTimeouts(HttpTimeouts{5000, 5000, 5000, 300});
  LocalHttpServer server([](ServerConnection& c) {
    // Bytes keep coming, so a limit on a single wait does not expire; it takes the overall
    // deadline to end this.
    if (c.readRequest()) c.dripUntilClosed("HTTP/1.1 200 OK\r\nX: ");
  });
  HttpResult r = httpRequest(server.url("/"), nullptr, nullptr, 0, 0);
  EXPECT_EQ(r.ok, 0);
  // How many bytes arrived before the cut depends on timing, so only the fixed start of the text
  // is compared.
  EXPECT_EQ(r.errorText.rfind("读取 HTTP Head 失败", 0), 0u) << r.errorText;
}
// Each hop of a redirect chain trickles its head in well within the limit;
// the chain as a whole once took a fresh limit for every hop.
TEST_F(HttpClientTest, ARedirectChainThatTricklesSharesOneDeadline) {
  setHttpTimeouts(HttpTimeouts{5000, 5000, 5000, 1000});
  LocalHttpServer server([&](ServerConnection& c) {
    if (!c.readRequest()) return;
    const std::string head = "HTTP/1.1 302 Found\r\nLocation: /next\r\nConnection: close\r\n"
                             "Content-Length: 0\r\n\r\n";
    // The head is 77 bytes and goes out in ten pieces of up to 8 bytes. With 40 ms after each, one
    // hop takes about 0.4 s, well inside the 1000 ms limit.
    for (size_t i = 0; i < head.size(); i += 8) {
      if (!c.send(head.substr(i, 8))) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  });
  const auto start = std::chrono::steady_clock::now();
  HttpResult r = httpRequest(server.url("/"), nullptr, nullptr, 1, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.ok, 0);
  // The chain must end through the deadline; reaching the redirect limit would mean that the hops
  // did not share it.
  EXPECT_NE(r.errorText, "HTTP连继跳转已超过允许的次数。");
  // Some 0.4 s a hop: the limit ends the chain after two or three of its nine.
  EXPECT_LE(server.requests().size(), 4u);
  // Leaves slack over the 1 s limit for a slow machine, yet stays below the 3.6 s or so that nine
  // full hops would take.
  EXPECT_LT(seconds, 3.0);
}

TEST_F(HttpClientTest, BrokenChunkFramingIsRefused) {
  // The first two rows put other bytes where the CRLF after the two data bytes belongs. In the
  // last two, parseHexSize would return 0 for the empty line and for "zz", the same as for a real
  // last chunk, so the size line has to be checked for digits separately.
  const std::pair<std::string, std::string> cases[] = {
      {ok("Transfer-Encoding: chunked\r\n", "2\r\nokXX0\r\n\r\n"),
       "chunk 格式错误: 数据块后面没有 CRLF"},
      {ok("Transfer-Encoding: chunked\r\n", "2\r\nok0\r\n\r\n"),
       "chunk 格式错误: 数据块后面没有 CRLF"},
      {ok("Transfer-Encoding: chunked\r\n", "\r\nhello\r\n0\r\n\r\n"),
       "chunk 格式错误: 大小行不是十六进制数"},
      {ok("Transfer-Encoding: chunked\r\n", "zz\r\nhello\r\n0\r\n\r\n"),
       "chunk 格式错误: 大小行不是十六进制数"},
  };
  for (const auto& [response, text] : cases) {
    LocalHttpServer server(answering([&](const ReceivedRequest&) { return response; }, true));
    HttpResult r = httpRequest(server.url("/"), nullptr, nullptr, 0, 0);
    EXPECT_EQ(r.ok, 0) << response;
    EXPECT_EQ(r.errorText, text) << response;
  }
  // Sound framing, with the piece's CRLF in a later packet, still reads.
  LocalHttpServer split([](ServerConnection& c) {
    if (!c.readRequest()) return;
    c.send(ok("Transfer-Encoding: chunked\r\n", "5\r\nhello"));
    // The pauses make it likely that CR and LF reach the client in separate reads. A missing CRLF
    // may be reported only once the bytes in its place have arrived.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    c.send("\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    c.send("\n0\r\n\r\n");
  });
  HttpResult r = httpRequest(split.url("/"), nullptr, nullptr, 0, 0);
  ASSERT_EQ(r.ok, 1) << r.errorText;
  EXPECT_EQ(r.body, "hello");
}
// ".invalid" names never resolve: the vendor's one goes to its fixed
// address, any other fails as unresolvable, and without a fallback so does
// the vendor's.
TEST_F(HttpClientTest, AnUnresolvableVendorHostIsReachedThroughItsFixedAddress) {
  LocalHttpServer server(
      answering([](const ReceivedRequest&) { return ok("Content-Length: 6\r\n", "vendor"); }));
  const std::string port = std::to_string(server.port());
  const std::string vendorHost = "update.pelorin-gif.invalid";
  // The fallback pairs a host suffix with an address, and the leading dot makes it cover hosts
  // below that domain. It is global, so it stays in force until it is cleared below.
  setHttpFallback({".pelorin-gif.invalid", "127.0.0.1"});
  for (int keepAlive : {0, 1}) {
    HttpResult result = httpRequest("http://" + vendorHost + ":" + port + "/check_update.asp",
                                    nullptr, nullptr, keepAlive, 0);
    ASSERT_EQ(result.ok, 1) << result.errorText;
    EXPECT_EQ(result.body, "vendor");
    freeHttpResult(result);
  }
  // One request for each mode, so the keep-alive call also got through at its first attempt.
  ASSERT_EQ(server.requests().size(), 2u);
  // The Host line keeps the name from the URL; the fixed address replaces only the target of the
  // connection.
  EXPECT_NE(server.requests()[0].head.find("\r\nHost: " + vendorHost + ":" + port + "\r\n"),
            std::string::npos)
      << server.requests()[0].head;

  // This name does not end in the configured suffix, so the fallback does not apply and the
  // failure names the host.
  HttpResult other = httpRequest("http://elsewhere.invalid:" + port + "/", nullptr, nullptr, 0, 0);
  EXPECT_EQ(other.ok, 0);
  EXPECT_EQ(other.errorKind, HttpErrorRequest);
  EXPECT_EQ(other.errorText, "无法解析域名: elsewhere.invalid");
  freeHttpResult(other);

  // Clears the global fallback, which both prepares the last check and keeps the setting from
  // reaching later tests.
  setHttpFallback({});
  HttpResult unset = httpRequest("http://" + vendorHost + ":" + port + "/", nullptr, nullptr, 0, 0);
  EXPECT_EQ(unset.errorText, "无法解析域名: " + vendorHost);
  freeHttpResult(unset);
  // Neither failed lookup got as far as the server.
  EXPECT_EQ(server.requests().size(), 2u);
}
}  // namespace

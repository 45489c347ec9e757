/*
 * Pins down the HTML pages that show a GIF or a video, from the pieces they are built of to the
 * file on disk. File addresses and escaped text are checked first, then the page strings, then the
 * writers, whose GBK bytes are decoded and compared with those strings.
 */
#include <gtest/gtest.h>

#include "common/iconv_str.h"
#include "render/viewer_page.h"
#include <filesystem>

#include "support/image_fixtures.h"
#include "support/planted_names.h"
#include "support/temp_environment.h"

// '#', '%' and '?' have meanings of their own in an address, so they are encoded as well as spaces
// and quotes. Other text goes byte by byte from its UTF-8 form: 动 is E5 8A A8 and becomes
// %E5%8A%A8. A path without a leading slash is given one.
TEST(FileAddress, KeepsSafeCharactersAndEncodesTheRest) {
  struct Case {
    const char* path;
    const char* address;
  };
  for (const Case& c : {
           Case{"/home/a/b.gif", "file:///home/a/b.gif"},
           Case{"/tmp/my file.gif", "file:///tmp/my%20file.gif"},
           Case{"/tmp/a#b%c?.gif", "file:///tmp/a%23b%25c%3F.gif"},
           Case{"/tmp/\"q'<x>&.gif", "file:///tmp/%22q%27%3Cx%3E%26.gif"},
           Case{"/tmp/动图.gif", "file:///tmp/%E5%8A%A8%E5%9B%BE.gif"},
           Case{"relative.gif", "file:///relative.gif"},
       }) {
    EXPECT_EQ(fileAddress(c.path), c.address) << c.path;
  }
}

// The references carry the decimal code point: U+1F600 is 128512 and U+D55C is 54620.
TEST(HtmlText, EscapesMarkupAndKeepsWhatGbkCannotHold) {
  EXPECT_EQ(htmlText("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
  EXPECT_EQ(htmlText("动态图 1"), "动态图 1");
  // An emoji and a Korean syllable have no GBK form: numeric references.
  EXPECT_EQ(htmlText("x😀한"), "x&#128512;&#54620;");
}

TEST(ViewerPage, GifPageInTheOrderOfItsParts) {
  const std::string page = gifViewerPage("/tmp/x y/a\"b.gif");
  // Position 0, so nothing may come before the doctype. The same quote in the name is &quot; in
  // the title but %22 in the image address.
  EXPECT_EQ(page.find("<!DOCTYPE HTML><html><head><meta http-equiv='Content-Type' "
                      "content='text/html; charset=gbk'><title>a&quot;b.gif</title>"),
            0u);
  EXPECT_NE(page.find("<img src=\"file:///tmp/x%20y/a%22b.gif\" border=\"0\" />"),
            std::string::npos);
  EXPECT_NE(page.find("<br><select name=\"bgc\" style=\"margin:32px;\" onChange=\"if(this."
                      "selectedIndex == 0){document.body.style.backgroundColor='#ffffff';}"),
            std::string::npos);
  EXPECT_NE(page.find("<option>白色背景</option><option>黑色背景</option></select></body></html>"),
            std::string::npos);
  EXPECT_EQ(page.find('\n'), std::string::npos);
}

// Black is listed first here and white second, the reverse of the GIF page, in step with the black
// starting background.
TEST(ViewerPage, VideoPageStartsBlackWithItsFallback) {
  const std::string page = videoViewerPage("/v/clip.mp4");
  EXPECT_NE(page.find("<title>clip.mp4</title><style>body{padding:16px;margin-top:32px;"
                      "text-align:center;background-color:#000000;}"),
            std::string::npos);
  EXPECT_NE(page.find("<video controls autoplay loop src=\"file:///v/clip.mp4\"><font color=red>"
                      "当前浏览器不支持播放mp4视频"),
            std::string::npos);
  EXPECT_NE(page.find("来播放视频。</font></video><br><select"), std::string::npos);
  EXPECT_NE(page.find("<option>黑色背景</option><option>白色背景</option></select></body></html>"),
            std::string::npos);
}

TEST(ViewerPage, WrittenInGbk) {
  TempFolder folder;
  const std::string page = folder / "play.html";
  ASSERT_TRUE(writeGifViewerPage(page, "/tmp/动图 #1.gif"));
  const std::string bytes = readText(page);
  // A failed decoding becomes an empty string, which cannot equal the page.
  EXPECT_EQ(gbkToUtf8(bytes).value_or(""), gifViewerPage("/tmp/动图 #1.gif"));
  // 动 in GBK is B6 AF.
  EXPECT_NE(bytes.find("\xB6\xAF"), std::string::npos);
  EXPECT_TRUE(writeVideoViewerPage(page, "/tmp/a.mp4"));
  // The folder of the page is not created by the writer; the failure is returned.
  EXPECT_FALSE(writeGifViewerPage(folder / "missing/play.html", "/tmp/a.gif"));
}

// A link planted as "play.html" is replaced by the page, its target left as
// it was; a FIFO there is replaced without being opened.
TEST(ViewerPage, APlantedLinkOrFifoIsReplacedNotWrittenThrough) {
  TempFolder folder;
  HangGuard guard;
  const std::string link = folder / "link/play.html";
  const std::string fifo = folder / "fifo/play.html";
  makeFolder(folder / "link");
  makeFolder(folder / "fifo");
  PlantedNames planted = plantNames({link, fifo}, folder / "outside");
  // If either name had not been planted, the loop would be writing to an ordinary path and prove
  // nothing.
  ASSERT_EQ(planted.links.size() + planted.fifos.size(), 2u);
  struct Case {
    std::string page;
    bool gif;
  };
  // The third case writes the first path again, when it is a regular file by then, with the other
  // kind of page.
  for (const Case& c : {Case{link, true}, Case{fifo, false}, Case{link, false}}) {
    ASSERT_TRUE(c.gif ? writeGifViewerPage(c.page, "/tmp/a.gif")
                      : writeVideoViewerPage(c.page, "/tmp/a.mp4"))
        << c.page;
    // symlink_status does not follow links, so a link left in place fails here even if it leads to
    // a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(c.page)));
    EXPECT_EQ(gbkToUtf8(readText(c.page)).value_or(""),
              c.gif ? gifViewerPage("/tmp/a.gif") : videoViewerPage("/tmp/a.mp4"));
  }
  EXPECT_EQ(readText(folder / "outside"), PlantedTargetText);
}

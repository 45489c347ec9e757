/*
 * Checks the conversions between an in-memory registry document, its export text and the bytes of
 * a settings file. The first tests build or parse a document, set and look up values, and compare
 * the formatted text, which pins order, escaping and the fate of unreadable lines. The later ones
 * go a layer lower: decoding yields text together with a form, and encoding needs that form to
 * give the same bytes back.
 */
#include "platform/registry_file.h"

#include <gtest/gtest.h>

namespace {
const char* const Key = "SOFTWARE\\PelorinGIF";

RegistryValue text(const std::string& value) {
  RegistryValue v;
  v.type = RegistryValueType::String;
  v.text = value;
  return v;
}

RegistryValue dword(uint32_t value) {
  RegistryValue v;
  v.type = RegistryValueType::Dword;
  v.dword = value;
  return v;
}
}  // namespace

TEST(RegistryFile, WritesTheLayoutOfARegistryExport) {
  RegistryDocument document;
  setRegistryValue(document, Key, "gif_bg_fill_color", dword(10));
  setRegistryValue(document, Key, "file_dlg_choose_logo", text("/home/u/a \"b\" \\c"));
  // Values come out in the order they were set. The number 10 becomes eight lower-case hex digits,
  // 0000000a, and each quote or backslash in a text gains a backslash.
  EXPECT_EQ(formatRegistryText(document),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\PelorinGIF]\n"
            "\"gif_bg_fill_color\"=dword:0000000a\n"
            "\"file_dlg_choose_logo\"=\"/home/u/a \\\"b\\\" \\\\c\"\n");
}

TEST(RegistryFile, QuotedTextsRoundTrip) {
  // The awkward cases are the empty text, a final backslash, which unescaped would swallow the
  // closing quote, and raw line ends, which would split one entry over two lines.
  for (std::string value : {"", "plain", "a\"b", "back\\slash\\", "line\nbreak\r", "我的动态图"}) {
    RegistryDocument document;
    setRegistryValue(document, Key, "v", text(value));
    RegistryDocument read = parseRegistryText(formatRegistryText(document));
    auto found = findRegistryValue(read, Key, "v");
    ASSERT_TRUE(found) << value;
    EXPECT_EQ(found->type, RegistryValueType::String);
    EXPECT_EQ(found->text, value);
  }
}

TEST(RegistryFile, ReadsValuesOnlyInTheirOwnKeyAndIgnoresCaseOfNames) {
  RegistryDocument document = parseRegistryText(
      "[HKEY_CURRENT_USER\\SOFTWARE\\Other]\n"
      "\"h264_profile\"=dword:00000001\n"
      "[HKEY_CURRENT_USER\\software\\pelorinGIF]\r\n"
      "\"H264_Profile\"=dword:FFFFFFFF\r\n");
  // Both sections hold the name, so getting 0xFFFFFFFF and not 1 shows the section was respected.
  // The match also has to survive other capitals in header and name, and CR LF line ends.
  auto found = findRegistryValue(document, Key, "h264_profile");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->dword, 0xFFFFFFFFu);
  EXPECT_FALSE(findRegistryValue(document, Key, "missing"));
}

TEST(RegistryFile, DamagedLinesReadAsAbsentAndSurviveAWrite) {
  const std::string damaged =
      "[HKEY_CURRENT_USER\\SOFTWARE\\PelorinGIF]\n"
      "\"gif_default_file_name\"=dword:1234567890\n"  // too many digits
      "\"gif_bg_fill_color\"=dword:00000002\n"
      "\"file_dlg_choose_image\"=\"no closing quote\n"
      "\x01\x02 garbage \xff\n"
      "\"h264_profile\"=dword:00000001\n";
  RegistryDocument document = parseRegistryText(damaged);
  EXPECT_FALSE(findRegistryValue(document, Key, "gif_default_file_name"));
  EXPECT_FALSE(findRegistryValue(document, Key, "file_dlg_choose_image"));
  EXPECT_EQ(findRegistryValue(document, Key, "gif_bg_fill_color")->dword, 2u);

  setRegistryValue(document, Key, "h264_profile", dword(0));
  setRegistryValue(document, Key, "mp4_save_quality", dword(3));
  std::string written = formatRegistryText(document);
  EXPECT_NE(written.find("\"gif_default_file_name\"=dword:1234567890\n"), std::string::npos);
  EXPECT_NE(written.find("\x01\x02 garbage \xff\n"), std::string::npos);
  EXPECT_NE(written.find("\"file_dlg_choose_image\"=\"no closing quote\n"), std::string::npos);
  RegistryDocument reread = parseRegistryText(written);
  EXPECT_EQ(findRegistryValue(reread, Key, "gif_bg_fill_color")->dword, 2u);
  EXPECT_EQ(findRegistryValue(reread, Key, "h264_profile")->dword, 0u);
  EXPECT_EQ(findRegistryValue(reread, Key, "mp4_save_quality")->dword, 3u);
}

TEST(RegistryFile, NewValueJoinsItsSectionBeforeTheNextOne) {
  RegistryDocument document = parseRegistryText(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\PelorinGIF]\n"
      "\"a\"=dword:00000001\n\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Other]\n"
      "\"b\"=dword:00000002\n");
  setRegistryValue(document, Key, "c", dword(3));
  setRegistryValue(document, Key, "A", dword(4));  // same value, other case
  // The new entry goes after the last value of its section but before the blank line that closes
  // it. Setting "A" changes the number in place and keeps the spelling "a" that was read.
  EXPECT_EQ(formatRegistryText(document),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\PelorinGIF]\n"
            "\"a\"=dword:00000004\n"
            "\"c\"=dword:00000003\n\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\Other]\n"
            "\"b\"=dword:00000002\n");
}

// The forms a settings file comes in, read and written back byte for byte.
TEST(RegistryFile, EachFormRoundTrips) {
  using Encoding = RegistryFileForm::Encoding;
  // UTF-16 rows pass an explicit length, because a string built from a plain literal would end at
  // its first zero byte. In the surrogate row the units 0xD83D and 0xDE00 combine to U+1F600. The
  // expected text keeps CR LF as it is; `crLf` only records it.
  struct Case {
    const char* name;
    std::string bytes;
    Encoding encoding;
    bool mark, crLf;
    std::string text;
  } cases[] = {
      {"utf-8", "[K]\n\"a\"=\"é\"\n", Encoding::Utf8, false, false, "[K]\n\"a\"=\"é\"\n"},
      {"utf-8 crlf", "[K]\r\n", Encoding::Utf8, false, true, "[K]\r\n"},
      {"utf-16le mark", std::string("\xFF\xFE[\0K\0]\0\r\0\n\0", 12), Encoding::Utf16Le, true, true,
       "[K]\r\n"},
      {"utf-16be mark", std::string("\xFE\xFF\0[\0K\0]\0\n", 10), Encoding::Utf16Be, true, false,
       "[K]\n"},
      {"utf-16le no mark", std::string("[\0K\0]\0\n\0", 8), Encoding::Utf16Le, false, false,
       "[K]\n"},
      {"utf-16le cjk and surrogates", std::string("\xFF\xFE\xA8\x52\x3D\xD8\x00\xDE\n\0", 10),
       Encoding::Utf16Le, true, false, "动😀\n"},
  };
  for (const Case& c : cases) {
    const RegistryFileText file = decodeRegistryFile(c.bytes);
    EXPECT_EQ(file.text, c.text) << c.name;
    EXPECT_EQ(file.form.encoding, c.encoding) << c.name;
    EXPECT_EQ(file.form.byteOrderMark, c.mark) << c.name;
    EXPECT_EQ(file.form.crLf, c.crLf) << c.name;
    EXPECT_EQ(encodeRegistryFile(file.text, file.form).value_or("?"), c.bytes) << c.name;
  }
}

// Bytes that are no UTF-16 (odd length, a lone surrogate, a NUL unit) are
// kept as 8-bit text; new lines of a CR LF file end in CR LF; text that is no
// UTF-8 cannot go into a UTF-16 file.
TEST(RegistryFile, DamagedUtf16IsKeptAsBytesAndLineEndsFollowTheFile) {
  // The last row has an even length, and its units after the mark (0x6167, 0x720A, 0x6162, 0x6567)
  // are neither surrogates nor zero, so it has to be turned down on some other ground than the
  // three named above.
  for (const std::string& bytes :
       {std::string("\xFF\xFE\x41", 3), std::string("\xFF\xFE\x00\xDC\n\0", 6),
        std::string("\xFF\xFE\x00\x00\n\0", 6), std::string("\xFF\xFEga\nrbage", 10)}) {
    const RegistryFileText file = decodeRegistryFile(bytes);
    EXPECT_EQ(file.form.encoding, RegistryFileForm::Encoding::Utf8);
    EXPECT_EQ(file.text, bytes);
  }
  RegistryFileForm crLf{RegistryFileForm::Encoding::Utf8, false, true};
  // Only the bare LF after b gains a CR; the line that already ends in CR LF must not become CR CR
  // LF.
  EXPECT_EQ(encodeRegistryFile("a\r\nb\n", crLf).value_or(""), "a\r\nb\r\n");
  RegistryFileForm utf16{RegistryFileForm::Encoding::Utf16Le, true, false};
  EXPECT_FALSE(encodeRegistryFile("bad \xFF byte", utf16));
}

/*
 * Turns the output options of the command line, such as size, delays, colours, caption and logo,
 * into an OutputOptions, and builds their help text. The struct starts from defaultOutputOptions
 * or storedOutputOptions, and parseOutputOption changes it in place, one option per call, through
 * applyOption and a small parser for each kind of value. checkOutputOptions needs the finished
 * struct and the number of images, because it compares the delays with that number and settles the
 * caption font. Only then can applyCaption copy the caption with its font into the frames, while
 * frameDelayFor gives the delay of a frame.
 */
#include "cli/output_options.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "common/text.h"
#include "common/translation.h"
#include "project/colour_table.h"
#include "render/prepare_output.h"

namespace {

// The delay dialog's range and its message.
constexpr double MaxDelaySeconds = 60.0;
// The text itself is what tx is given, so a change here must be matched in the translations.
const char* const DelayRangeMessage = N_("要求 0.00 和 60.00 之间的数");
const char* const WidthRangeMessage = N_("宽度必须在 16 - 1920 之间");
const char* const HeightRangeMessage = N_("高度必须在 16 - 1080 之间");
constexpr size_t CaptionMaxGbkBytes = 127;  // the caption buffer holds 128 bytes

// The position is what colourListIndex stores, so the order matters: 256 is at 3. The 0 in front
// holds the place of "default".
const int ColourCounts[] = {0, 512, 384, 256, 192, 128, 96, 64, 32, 16, 8, 4, 2};
// Only searched for membership; the size itself is stored, not its position.
const int FontSizes[] = {12, 13, 14, 15, 16, 18, 20, 22, 24, 26, 28, 32, 48};
// Membership only, as with the font sizes. The 0 is the level that "none" stores.
const int DitherLevels[] = {0, 100, 99, 98, 97, 96, 95, 93, 90, 85, 80, 70, 60, 50};

// English names of the text colour list's rows and of the six positions.
const char* const TextColourNames[TextColourCount] = {
    "white",         "black",         "pink",         "blue",
    "yellow",        "green",         "white-outline", "black-outline",
    "pink-outline",  "blue-outline",  "yellow-outline", "green-outline"};
// The position in the table is the stored code, so "top-right" is 2. The order must match
// CaptionPositionNames, which parsePosition searches side by side with it.
const char* const PositionNames[CaptionPositionCount] = {
    "top-left", "bottom-left", "top-right", "bottom-right", "bottom-centre", "centre"};

bool allDigits(const std::string& text) {
  // Nine digits at most keeps the number within int, as 999999999 fits, so atoi below can't
  // overflow.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool parseInt(const std::string& text, int& value) {
  if (!allDigits(text)) return false;
  value = std::atoi(text.c_str());
  return true;
}

// value is overwritten even when it is out of range, so a caller may use it only after true.
bool parseIntInRange(const std::string& text, int low, int high, int& value) {
  return parseInt(text, value) && value >= low && value <= high;
}

// Digits with at most one point ("5", "0.25", "5.", ".5"); no sign, no exponent.
bool parseSeconds(const std::string& text, double& seconds) {
  int digits = 0, points = 0;
  for (char c : text) {
    if (c == '.') ++points;
    else if (std::isdigit(static_cast<unsigned char>(c))) ++digits;
    else return false;
  }
  // Needing a digit refuses "" and "."; the point count refuses "1.2.3".
  if (digits == 0 || points > 1 || text.size() > 16) return false;
  // The characters were checked above, so strtod sees no sign, exponent or "inf". It takes its
  // decimal point from the locale, which has to be one that uses ".".
  const double value = std::strtod(text.c_str(), nullptr);
  if (value < 0 || value > MaxDelaySeconds) return false;
  seconds = static_cast<float>(value);  // delays are always held as floats
  return true;
}

// The array's size is deduced, so a table can grow without a change here. An absent value gives
// -1, which callers must test before using it as an index.
template <size_t N>
int indexOf(const int (&table)[N], int value) {
  for (size_t i = 0; i < N; ++i)
    if (table[i] == value) return static_cast<int>(i);
  return -1;
}

// A code given by its number, its English name or the main window's list text.
bool parseNamedCode(const std::string& value, const char* const* names,
                    const char* const* listTexts, int count, int& code) {
  int number = 0;
  // Numbers are tried first: "2" is code 2 at once. "7" with a count of 6 is out of range and then
  // has to match a name. Names are compared exactly, letter case included.
  if (parseIntInRange(value, 0, count - 1, number)) {
    code = number;
    return true;
  }
  for (int i = 0; i < count; ++i)
    if (value == names[i] || value == listTexts[i]) {
      code = i;
      return true;
    }
  return false;
}

bool parseTextColour(const std::string& value, int& index) {
  // parseNamedCode wants a plain array of pointers, but the list texts sit inside the rows of
  // TextColourTable, so they are gathered here.
  const char* listTexts[TextColourCount];
  for (int i = 0; i < TextColourCount; ++i) listTexts[i] = TextColourTable[i].listText;
  return parseNamedCode(value, TextColourNames, listTexts, TextColourCount, index);
}

bool parsePosition(const std::string& value, int& position) {
  // Accepts the American spelling as well; the rest of the code knows only "centre".
  const std::string name = value == "bottom-center" ? "bottom-centre"
                           : value == "center"      ? "centre"
                                                    : value;
  return parseNamedCode(name, PositionNames, CaptionPositionNames, CaptionPositionCount, position);
}

std::string joined(const char* const* names, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? ", " : "") + std::string(names[i]);
  return text;
}

// The values an option takes, for its message; "" when the message says
// enough without them. The names are the values the tool reads, not words.
std::string allowedList(const std::string& name) {
  // The literal lists below are not built from the tables, so a change to ColourCounts,
  // DitherLevels or FontSizes must be repeated here and in outputOptionsUsage.
  if (name == "--text-colour")
    return format(tx("0 to 11 or %s"), joined(TextColourNames, TextColourCount).c_str());
  if (name == "--caption-position" || name == "--logo-position")
    return format(tx("0 to 5 or %s"), joined(PositionNames, CaptionPositionCount).c_str());
  if (name == "--loop") return tx("0 (endless) or 1 to 9");
  if (name == "--colors") return "default, 512, 384, 256, 192, 128, 96, 64, 32, 16, 8, 4, 2";
  if (name == "--uniformity") return "off, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10";
  if (name == "--background") return "white, black, transparent, transparent-deghost";
  if (name == "--transparency-dither")
    return "none, 100, 99, 98, 97, 96, 95, 93, 90, 85, 80, 70, 60, 50";
  if (name == "--font-size") return "12 13 14 15 16 18 20 22 24 26 28 32 48";
  return "";
}

// "--name: bad value "v"", with what it may be when there is a list.
std::string badValue(const std::string& name, const std::string& value) {
  const std::string allowed = allowedList(name);
  if (allowed.empty()) return format(tx("%s: bad value \"%s\""), name.c_str(), value.c_str());
  return format(tx("%s: bad value \"%s\"; allowed: %s"), name.c_str(), value.c_str(),
                allowed.c_str());
}

bool parseSize(const std::string& value, OutputSettings& output, std::string& error) {
  if (value == "first") {
    output.sizeFromFirstFrame = true;
    return true;
  }
  // "640x480" splits into 640 and 480. In "640x480x2" the second part is "480x2", which is not all
  // digits, so it is refused.
  const size_t x = value.find_first_of("xX");
  int width = 0, height = 0;
  if (x == std::string::npos || !parseInt(value.substr(0, x), width) ||
      !parseInt(value.substr(x + 1), height)) {
    error = format(tx("--size wants WIDTHxHEIGHT or \"first\", not \"%s\""), value.c_str());
    return false;
  }
  // The range check reports through error and then tests it, so error must be empty on entry; an
  // old message would make a good size fail.
  if (width < 16 || width > 1920) error = tx(WidthRangeMessage);
  else if (height < 16 || height > 1080) error = tx(HeightRangeMessage);
  if (!error.empty()) return false;
  // An explicit size cancels an earlier "first". Nothing in output changes until both numbers have
  // passed.
  output.sizeFromFirstFrame = false;
  output.width = width;
  output.height = height;
  return true;
}

bool parseDelays(const std::string& value, std::vector<double>& delays, std::string& error) {
  // A second --delays replaces the first and does not add to it.
  delays.clear();
  size_t start = 0;
  // "0.1, 0.5" gives the items "0.1" and " 0.5", the second trimmed before parsing. A trailing
  // comma, as in "0.1,", leaves an empty last item, which is refused.
  while (true) {
    const size_t comma = value.find(',', start);
    const size_t length = comma == std::string::npos ? std::string::npos : comma - start;
    const std::string item = value.substr(start, length);
    double seconds = 0;
    if (!parseSeconds(trim(item), seconds)) {
      error = "--delays: \"" + item + "\": " + tx(DelayRangeMessage);
      return false;
    }
    delays.push_back(seconds);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

bool parseColours(const std::string& value, OutputSettings& output) {
  int index = 0;
  if (value != "default") {
    int count = 0;
    // 0 is refused by hand because the table's first entry would match it; only the word "default"
    // may select that entry.
    if (!parseInt(value, count) || count == 0) return false;
    index = indexOf(ColourCounts, count);
    if (index < 0) return false;
  }
  // Index and count describe the same choice and have to change together.
  output.colourListIndex = index;
  output.colourCount = colourCountForIndex(index);
  return true;
}

bool parseUniformity(const std::string& value, OutputSettings& output) {
  if (value == "off") {
    output.uniformityIndex = 0;
    return true;
  }
  std::string percent = value;
  // Drops one trailing percent sign, so "70%" and "70" mean the same.
  if (!percent.empty() && percent.back() == '%') percent.pop_back();
  int level = 0;
  if (!parseIntInRange(percent, 10, 100, level) || level % 10 != 0) return false;
  // For 70 this is 30 / 10 + 1 = 4. Position 0 is left for "off".
  output.uniformityIndex = (100 - level) / 10 + 1;  // "100%" is position 1, " 10%" is 10
  return true;
}

bool parseBackground(const std::string& value, OutputSettings& output) {
  // The numbers are the modes applyBackgroundMode takes, so they are fixed by meaning and not by
  // the order of the rows.
  static const std::pair<const char*, int> modes[] = {
      {"transparent", 0}, {"white", 1}, {"black", 2}, {"transparent-deghost", 3}};
  for (const auto& [name, mode] : modes)
    if (value == name) {
      applyBackgroundMode(output, mode);
      return true;
    }
  return false;
}

bool parseDither(const std::string& value, OutputSettings& output) {
  int level = 0;
  // Only the word selects level 0; a typed "0" is refused below although the table contains it.
  if (value == "none") level = 0;
  else if (!parseInt(value, level) || level == 0 || indexOf(DitherLevels, level) < 0) return false;
  output.ditherLevel = static_cast<float>(level);
  return true;
}

bool parseCaption(const std::string& value, CaptionOptions& caption, std::string& error) {
  std::string text = trim(value);
  const auto gbkBytes = gbkByteLength(text);
  // The limit is counted in GBK bytes, where a Chinese character takes two: 63 of them make 126
  // and fit, 64 make 128 and don't. When there is no GBK length, the length in the text's own
  // bytes is used.
  if (gbkBytes.value_or(text.size()) > CaptionMaxGbkBytes) {
    error = format(tx("--caption: the text is longer than %zu bytes"), CaptionMaxGbkBytes);
    return false;
  }
  // An empty or blank text turns the caption off, so --caption "" can undo an earlier one.
  caption.enabled = !text.empty();
  caption.text = text;
  return true;
}

// Applies one option's value; false with `error` set when the value is bad.
bool applyOption(const std::string& name, const std::string& value, OutputOptions& options,
                 std::string& error) {
  OutputSettings& output = options.output;
  CaptionOptions& caption = options.caption;
  int number = 0;
  // Starts true and is changed by the branches that can fail. Options with a message of their own
  // return early; the rest share badValue at the end. A name without a branch would pass
  // unnoticed, so a name added to isOutputOption needs a branch here too.
  bool good = true;
  if (name == "--delay") {
    if (parseSeconds(value, options.frameDelay)) return true;
    error = "--delay: " + std::string(tx(DelayRangeMessage));
    return false;
  }
  if (name == "--delays") return parseDelays(value, options.delays, error);
  if (name == "--size") return parseSize(value, output, error);
  if (name == "--caption") return parseCaption(value, caption, error);
  if (name == "--loop") good = parseIntInRange(value, 0, 9, output.loopIndex);
  else if (name == "--colors") good = parseColours(value, output);
  else if (name == "--uniformity") good = parseUniformity(value, output);
  else if (name == "--background") good = parseBackground(value, output);
  else if (name == "--transparency-dither") good = parseDither(value, output);
  else if (name == "--caption-position") {
    good = parsePosition(value, number);
    // position is unsigned while the parser fills an int, hence the detour through number.
    if (good) caption.position = static_cast<unsigned>(number);
  } else if (name == "--font") {
    caption.fontName = value;
    good = !value.empty();
  } else if (name == "--font-size") {
    good = parseInt(value, number) && indexOf(FontSizes, number) >= 0;
    if (good) output.fontSize = number;
  } else if (name == "--text-colour") {
    good = parseTextColour(value, caption.textColourIndex);
    // outlinedText is derived from the colour and must follow it. After a bad value the index is
    // unchanged, so this computes the same answer again.
    output.outlinedText = isOutlinedTextColour(caption.textColourIndex);
  } else if (name == "--logo") {
    // An empty value turns the logo off. Whether the file exists is not looked at here.
    output.logoEnabled = !value.empty();
    output.logoPath = value;
  } else if (name == "--logo-position") {
    good = parsePosition(value, output.logoPosition);
  }
  if (!good) error = badValue(name, value);
  return good;
}

bool isOutputOption(const std::string& name) {
  static const char* const names[] = {
      "--delay", "--delays", "--size", "--loop", "--colors", "--uniformity", "--background",
      "--transparency-dither", "--caption", "--caption-position", "--font", "--font-size",
      "--text-colour", "--logo", "--logo-position"};
  for (const char* known : names)
    if (name == known) return true;
  return false;
}

}  // namespace

OutputOptions defaultOutputOptions() {
  OutputOptions options;
  // A float, as parseSeconds also rounds to one, so the default equals a typed 0.2 exactly.
  options.frameDelay = 0.2f;
  // Mode 1 is "white" in parseBackground's table.
  applyBackgroundMode(options.output, 1);
  options.output.sizeFromFirstFrame = true;
  options.output.loopIndex = 0;
  // Position 3 of ColourCounts is 256, so this line and the next must agree.
  options.output.colourListIndex = 3;
  options.output.colourCount = 256;
  options.output.uniformityIndex = 0;
  options.output.ditherLevel = 0;
  // The caption controls of the main window at start: "20", "白字描边".
  options.output.fontSize = DefaultFontSize;
  options.caption.textColourIndex = DefaultTextColour;
  options.output.outlinedText = isOutlinedTextColour(DefaultTextColour);
  return options;
}

OutputOptions storedOutputOptions(Settings& settings) {
  OutputOptions options = defaultOutputOptions();
  // The defaults are already in options.output when it is handed over. The caller gets the loaded
  // settings back through its own parameter.
  settings = loadSettingsQuietly(options.output);
  // Replaces the built-in 0.2; a --delay parsed later replaces this in turn.
  options.frameDelay = settings.defaultFrameDelay;
  return options;
}

OptionParse parseOutputOption(const std::vector<std::string>& args, size_t& index,
                              OutputOptions& options, std::string& error) {
  const std::string& arg = args[index];
  const size_t equals = arg.find('=');
  const std::string name = arg.substr(0, equals);
  // Decided before a value is taken, so with NotMine the index has not moved and another parser
  // can look at the same argument.
  if (!isOutputOption(name)) return OptionParse::NotMine;
  std::string value;
  if (equals != std::string::npos) {
    value = arg.substr(equals + 1);
  } else if (index + 1 < args.size()) {
    // Leaves index on the value, so the caller goes on with the argument after it. A value that
    // starts with "-" is taken as it is.
    value = args[++index];
  } else {
    error = format(tx("%s needs a value"), name.c_str());
    return OptionParse::Bad;
  }
  return applyOption(name, value, options, error) ? OptionParse::Consumed : OptionParse::Bad;
}

bool resolveFont(const std::string& font, FontFileTable& fonts, std::string& error) {
  // A name already in the table wins over a file or a fontconfig family.
  if (fonts.find(font)) return true;
  std::string file;
  // Only a name with a slash is taken as a path. A font file in the current folder must be given
  // as "./my.ttf", or it is looked up as a family.
  if (font.find('/') != std::string::npos) {
    std::error_code ignored;
    // The overload with an error code reports an unreadable path as false and doesn't throw.
    if (std::filesystem::is_regular_file(font, ignored)) file = font;
  } else {
    file = fontFileForFamily(font);
  }
  if (!file.empty()) {
    // Stored under the very text the user gave, because caption.fontName keeps that text and is
    // looked up by it.
    fonts.entries.emplace_back(font, file);
    return true;
  }
  std::string known;
  for (const auto& [name, path] : fonts.entries) known += " " + name;
  if (fonts.entries.empty()) known = std::string(" ") + tx("(none)");
  error = format(tx("--font: \"%s\" is neither a caption font, a font file nor a font family "
                    "fontconfig knows; caption fonts:%s"),
                 font.c_str(), known.c_str());
  return false;
}

bool checkOutputOptions(OutputOptions& options, size_t imageCount, FontFileTable& fonts,
                        std::string& error) {
  // No delays at all is fine, since frameDelay then covers every image; a list must match exactly,
  // so 3 delays for 4 images is an error.
  if (!options.delays.empty() && options.delays.size() != imageCount) {
    error = format(tx("--delays gives %zu delays for %zu images"), options.delays.size(), imageCount);
    return false;
  }
  CaptionOptions& caption = options.caption;
  // Without a caption the font is not checked, so a bad --font passes unnoticed.
  if (!caption.enabled) return true;
  if (!caption.fontName.empty()) return resolveFont(caption.fontName, fonts, error);
  if (fonts.entries.empty()) {
    error = tx("--caption: no caption font is installed (give one with --font FILE)");
    return false;
  }
  // Written back into options, so that applyCaption later copies a real font name into the frames.
  caption.fontName = fonts.entries.front().first;
  return true;
}

double frameDelayFor(const OutputOptions& options, size_t index) {
  // Once checkOutputOptions has passed, the list is either empty or covers each image, so the
  // images never get a mix of both kinds of delay.
  return index < options.delays.size() ? options.delays[index] : options.frameDelay;
}

void applyCaption(FrameList& frames, const CaptionOptions& caption) {
  for (const auto& entry : frames) {
    FrameText& text = *entry->frameText;
    // Written for a disabled caption too, which switches off the text of each frame.
    text.enabled = caption.enabled ? 1 : 0;
    text.caption = caption.text;
    text.position = caption.position;
    text.fontName = caption.fontName;
    applyTextColour(text, caption.textColourIndex);
  }
}

// The --font lines name the first caption font, when there is one.
std::string fontUsage(const std::string& firstFont) {
  if (firstFont.empty())
    return tx("  --font FONT               a caption font (none installed ...), a font file\n"
              "                            or a fontconfig family (default: the first\n"
              "                            caption font)\n");
  // One argument fills both places, which is why the format uses the numbered form %1$s; a plain
  // %s twice would read a second argument that isn't there.
  return format(tx("  --font FONT               a caption font (%1$s ...), a font file\n"
                   "                            or a fontconfig family (default: the first\n"
                   "                            caption font, %1$s)\n"),
                firstFont.c_str());
}

std::string outputOptionsUsage(OutputKind kind, const std::string& firstFont) {
  // A GIF gets all the options. An Animation has --loop but neither --colors nor --uniformity, and
  // an MP4 has --colors but neither --loop nor --uniformity.
  const bool gif = kind == OutputKind::Gif;
  const bool loops = gif || kind == OutputKind::Animation;
  std::string usage =
      tx("  --delay S                 seconds per frame, 0 to 60 (default: the\n"
         "                            gif_default_frame_delay setting, 0.2)\n"
         "  --delays S1,S2,...        one delay per image (default: --delay for all)\n"
         "  --size WxH|first          16x16 to 1920x1080 (default first: the size of\n"
         "                            the first image)\n");
  if (loops) usage += tx("  --loop N                  0 endless, 1 to 9 plays (default 0)\n");
  if (kind != OutputKind::Animation)
    usage += tx("  --colors N|default        512 384 256 192 128 96 64 32 16 8 4 2, or default\n"
                "                            for the library's own choice (default 256)\n");
  if (gif)
    usage += tx("  --uniformity P|off        colour uniformity 100 90 ... 10 (default off)\n");
  usage += tx("  --background B            white, black, transparent, transparent-deghost\n"
              "                            (default: the gif_bg_fill_color setting, white)\n"
              "  --transparency-dither D   none 100 99 98 97 96 95 93 90 85 80 70 60 50\n"
              "                            (default none)\n"
              "  --caption TEXT            caption on every frame (default none)\n"
              "  --caption-position P      top-left, bottom-left, top-right, bottom-right,\n"
              "                            bottom-centre, centre, or 0 to 5 in that order\n"
              "                            (default bottom-centre)\n");
  // The font lines stand apart because they name an installed font and so can't be part of a fixed
  // text.
  usage += fontUsage(firstFont);
  usage += tx("  --font-size N             12 13 14 15 16 18 20 22 24 26 28 32 48 (default 20)\n"
              "  --text-colour C           white, black, pink, blue, yellow, green, or\n"
              "                            NAME-outline (white-outline ...), or 0 to 11\n"
              "                            (default white-outline)\n"
              "  --logo FILE               PNG or JPEG logo on every frame (default none)\n"
              "  --logo-position P         as --caption-position (default top-right)\n");
  return usage;
}

std::string firstCaptionFont() {
  const FontFileTable fonts = buildFontFileTable();
  // Returns a copy, since the table is local and is gone after the call. "" means no font is
  // installed, the case fontUsage tests for.
  return fonts.entries.empty() ? "" : fonts.entries.front().first;
}

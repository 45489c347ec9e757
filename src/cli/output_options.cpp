#include "cli/output_options.h"

#include <cctype>
#include <cstdlib>

#include "common/text.h"
#include "project/colour_table.h"
#include "render/prepare_output.h"

namespace {

// The delay dialog's range and its message.
constexpr double MaxDelaySeconds = 60.0;
const char* const DelayRangeMessage = "要求 0.00 和 60.00 之间的数";
const char* const WidthRangeMessage = "宽度必须在 16 - 1920 之间";
const char* const HeightRangeMessage = "高度必须在 16 - 1080 之间";
constexpr size_t CaptionMaxGbkBytes = 127;  // the caption buffer holds 128 bytes

const int ColourCounts[] = {0, 512, 384, 256, 192, 128, 96, 64, 32, 16, 8, 4, 2};
const int FontSizes[] = {12, 13, 14, 15, 16, 18, 20, 22, 24, 26, 28, 32, 48};
const int DitherLevels[] = {0, 100, 99, 98, 97, 96, 95, 93, 90, 85, 80, 70, 60, 50};

bool allDigits(const std::string& text) {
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
  if (digits == 0 || points > 1 || text.size() > 16) return false;
  const double value = std::strtod(text.c_str(), nullptr);
  if (value < 0 || value > MaxDelaySeconds) return false;
  seconds = static_cast<float>(value);  // delays are always held as floats
  return true;
}

template <size_t N>
int indexOf(const int (&table)[N], int value) {
  for (size_t i = 0; i < N; ++i)
    if (table[i] == value) return static_cast<int>(i);
  return -1;
}

bool parseSize(const std::string& value, OutputSettings& output, std::string& error) {
  if (value == "first") {
    output.sizeFromFirstFrame = true;
    return true;
  }
  const size_t x = value.find_first_of("xX");
  int width = 0, height = 0;
  if (x == std::string::npos || !parseInt(value.substr(0, x), width) ||
      !parseInt(value.substr(x + 1), height)) {
    error = "--size wants WIDTHxHEIGHT or \"first\", not \"" + value + "\"";
    return false;
  }
  if (width < 16 || width > 1920) error = WidthRangeMessage;
  else if (height < 16 || height > 1080) error = HeightRangeMessage;
  if (!error.empty()) return false;
  output.sizeFromFirstFrame = false;
  output.width = width;
  output.height = height;
  return true;
}

bool parseDelays(const std::string& value, std::vector<double>& delays, std::string& error) {
  delays.clear();
  size_t start = 0;
  while (true) {
    const size_t comma = value.find(',', start);
    const size_t length = comma == std::string::npos ? std::string::npos : comma - start;
    const std::string item = value.substr(start, length);
    double seconds = 0;
    if (!parseSeconds(trim(item), seconds)) {
      error = "--delays: \"" + item + "\": " + DelayRangeMessage;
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
    if (!parseInt(value, count) || count == 0) return false;
    index = indexOf(ColourCounts, count);
    if (index < 0) return false;
  }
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
  if (!percent.empty() && percent.back() == '%') percent.pop_back();
  int level = 0;
  if (!parseIntInRange(percent, 10, 100, level) || level % 10 != 0) return false;
  output.uniformityIndex = (100 - level) / 10 + 1;  // "100%" is position 1, " 10%" is 10
  return true;
}

bool parseBackground(const std::string& value, OutputSettings& output) {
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
  if (value == "none") level = 0;
  else if (!parseInt(value, level) || level == 0 || indexOf(DitherLevels, level) < 0) return false;
  output.ditherLevel = static_cast<float>(level);
  return true;
}

bool parseCaption(const std::string& value, CaptionOptions& caption, std::string& error) {
  std::string text = trim(value);
  const auto gbkBytes = gbkByteLength(text);
  if (gbkBytes.value_or(text.size()) > CaptionMaxGbkBytes) {
    error = format("--caption: the text is longer than %zu bytes", CaptionMaxGbkBytes);
    return false;
  }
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
  bool good = true;
  if (name == "--delay") {
    if (parseSeconds(value, options.frameDelay)) return true;
    error = "--delay: " + std::string(DelayRangeMessage);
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
    good = parseIntInRange(value, 0, 5, number);
    caption.position = static_cast<unsigned>(number);
  } else if (name == "--font") {
    caption.fontName = value;
    good = !value.empty();
  } else if (name == "--font-size") {
    good = parseInt(value, number) && indexOf(FontSizes, number) >= 0;
    if (good) output.fontSize = number;
  } else if (name == "--text-colour") {
    good = parseIntInRange(value, 0, TextColourCount - 1, caption.textColourIndex);
    output.outlinedText = isOutlinedTextColour(caption.textColourIndex);
  } else if (name == "--logo") {
    output.logoEnabled = !value.empty();
    output.logoPath = value;
  } else if (name == "--logo-position") {
    good = parseIntInRange(value, 0, 5, output.logoPosition);
  }
  if (!good) error = name + ": bad value \"" + value + "\"";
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
  options.frameDelay = 0.2f;
  applyBackgroundMode(options.output, 1);
  options.output.sizeFromFirstFrame = true;
  options.output.loopIndex = 0;
  options.output.colourListIndex = 3;
  options.output.colourCount = 256;
  options.output.uniformityIndex = 0;
  options.output.ditherLevel = 0;
  return options;
}

OutputOptions storedOutputOptions(Settings& settings) {
  OutputOptions options = defaultOutputOptions();
  settings = loadSettingsQuietly(options.output);
  options.frameDelay = settings.defaultFrameDelay;
  return options;
}

OptionParse parseOutputOption(const std::vector<std::string>& args, size_t& index,
                              OutputOptions& options, std::string& error) {
  const std::string& arg = args[index];
  const size_t equals = arg.find('=');
  const std::string name = arg.substr(0, equals);
  if (!isOutputOption(name)) return OptionParse::NotMine;
  std::string value;
  if (equals != std::string::npos) {
    value = arg.substr(equals + 1);
  } else if (index + 1 < args.size()) {
    value = args[++index];
  } else {
    error = name + " needs a value";
    return OptionParse::Bad;
  }
  return applyOption(name, value, options, error) ? OptionParse::Consumed : OptionParse::Bad;
}

bool checkOutputOptions(OutputOptions& options, size_t imageCount, const FontFileTable& fonts,
                        std::string& error) {
  if (!options.delays.empty() && options.delays.size() != imageCount) {
    error = format("--delays gives %zu delays for %zu images", options.delays.size(), imageCount);
    return false;
  }
  CaptionOptions& caption = options.caption;
  if (!caption.enabled) return true;
  if (fonts.entries.empty()) {
    error = "--caption: no caption font is installed";
    return false;
  }
  if (caption.fontName.empty()) caption.fontName = fonts.entries.front().first;
  if (!fonts.find(caption.fontName)) {
    error = "--font: unknown font \"" + caption.fontName + "\"; available:";
    for (const auto& [name, file] : fonts.entries) error += " " + name;
    return false;
  }
  return true;
}

double frameDelayFor(const OutputOptions& options, size_t index) {
  return index < options.delays.size() ? options.delays[index] : options.frameDelay;
}

void applyCaption(FrameList& frames, const CaptionOptions& caption) {
  for (const auto& entry : frames) {
    FrameText& text = *entry->frameText;
    text.enabled = caption.enabled ? 1 : 0;
    text.caption = caption.text;
    text.position = caption.position;
    text.fontName = caption.fontName;
    applyTextColour(text, caption.textColourIndex);
  }
}

const char* outputOptionsUsage() {
  return "    --delay S                 seconds per frame, 0 to 60 (default 0.2)\n"
         "    --delays S1,S2,...        one delay per image\n"
         "    --size WxH|first          output size, 16x16 to 1920x1080 (default first)\n"
         "    --loop N                  0 endless, 1 to 9 plays (default 0)\n"
         "    --colors N|default        512 384 256 192 128 96 64 32 16 8 4 2 (default 256)\n"
         "    --uniformity P|off        colour uniformity 100 90 ... 10 percent (default off)\n"
         "    --background B            white (default) black transparent transparent-deghost\n"
         "    --transparency-dither D   none 100 99 98 97 96 95 93 90 85 80 70 60 50\n"
         "    --caption TEXT            caption on every frame\n"
         "    --caption-position 0..5   0 top left, 1 bottom left, 2 top right,\n"
         "                              3 bottom right, 4 bottom centre (default), 5 centre\n"
         "    --font NAME               caption font by its display name\n"
         "    --font-size N             12 13 14 15 16 18 20 22 24 26 28 32 48\n"
         "    --text-colour 0..11       caption colour; 6 to 11 are outlined\n"
         "    --logo FILE               PNG or JPEG logo on every frame\n"
         "    --logo-position 0..5      as --caption-position (default 2, top right)\n";
}

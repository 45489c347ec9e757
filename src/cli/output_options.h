// The output options shared by the commands that write a GIF or an MP4:
// size, colours, background, loop, delays, caption and logo, as the output
// panel of the main window would set them.
#pragma once

#include <string>
#include <vector>

#include "app/settings.h"
#include "project/frame_list.h"
#include "render/font_table.h"
#include "render/output_settings.h"

struct CaptionOptions {
  bool enabled = false;  // --caption given
  std::string text;      // trimmed
  unsigned position = 4;
  std::string fontName;  // display name; empty: the first font of the font table
  int textColourIndex = 6;  // "白字描边"
};

// The caption controls of the main window at start.
inline constexpr int DefaultFontSize = 20;
inline constexpr int DefaultTextColour = 6;

struct OutputOptions {
  OutputSettings output;
  double frameDelay = 0.2;     // --delay, seconds (held as a float)
  std::vector<double> delays;  // --delays, one per image; empty when not given
  CaptionOptions caption;
};

// The starting point before any option is read. The one place the defaults
// come from (default frame delay 0.2 s, white background).
OutputOptions defaultOutputOptions();

// The defaults as the main window starts with them: the settings store is
// loaded (as at start-up) into `settings`, and its default frame delay,
// background fill and caption margins replace the built-in ones.
OutputOptions storedOutputOptions(Settings& settings);

enum class OptionParse { NotMine, Consumed, Bad };

// Reads args[index] (and its value) when it is an output option, moving
// index to the last argument used. "--name value" and "--name=value" both
// work. Bad: `error` says why.
OptionParse parseOutputOption(const std::vector<std::string>& args, size_t& index,
                              OutputOptions& options, std::string& error);

// Checks what needs the image count and the font table: one --delays value
// per image, a usable font (or any font) when a caption is asked for. A
// --font that is a font file or a fontconfig family is added to `fonts`
// under the name given, so the renderer finds it like a caption font.
bool checkOutputOptions(OutputOptions& options, size_t imageCount, FontFileTable& fonts,
                        std::string& error);

// The delay of image i: its --delays value, else --delay.
double frameDelayFor(const OutputOptions& options, size_t index);

// Gives every frame of the list the caption settings.
void applyCaption(FrameList& frames, const CaptionOptions& caption);

// Animation: the WebP and APNG commands, full colour with a loop count.
enum class OutputKind { Gif, Mp4, Animation };

// The usage lines of the shared options that apply to `kind`; `firstFont`
// is the default caption font ("" when none is installed).
std::string outputOptionsUsage(OutputKind kind, const std::string& firstFont);
// The caption font a caption gets without --font ("" when none is installed).
std::string firstCaptionFont();

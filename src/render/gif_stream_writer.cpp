/*
 * Splices single-frame GIFs into one stream by copying byte ranges rather than decoding them. A
 * frame is encoded to memory, parseFrame finds its block boundaries, and append writes the ranges
 * that belong in the joined file. The first frame supplies the header and the global table, which
 * stays in memory for comparison with later frames. Frames must therefore be appended in display
 * order, with finish called once after the last. Failures travel as text, empty meaning success.
 */
#include "render/gif_stream_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/wand.h"

namespace {

constexpr size_t HeaderLength = 13;      // signature and logical screen
constexpr size_t DescriptorLength = 10;  // ',' and the image descriptor
const char* const MalformedText = "MagickGetImageBlob() gave no GIF";

// A single-frame GIF from the library, cut into its parts.
struct FrameBlocks {
  size_t tableLength = 0;      // the global colour table after the header
  size_t extensionsEnd = 0;    // where the image descriptor begins
  size_t loopInsertAt = 0;     // where the first frame's repetition block goes: after its control block
  int bitsPerPixel = 1;
};

// Skips one extension block at `at` (0x21 label sub-blocks... 0); 0 when cut short.
size_t skipExtension(const std::vector<unsigned char>& gif, size_t at) {
  // Steps over 0x21 and the label to the first length byte. A control block with 4 data bytes
  // moves on by 2 + 5 + 1 = 8.
  at += 2;
  while (at < gif.size() && gif[at] != 0) at += static_cast<size_t>(gif[at]) + 1;
  return at < gif.size() ? at + 1 : 0;
}

bool parseFrame(const std::vector<unsigned char>& gif, FrameBlocks& blocks) {
  if (gif.size() < HeaderLength + DescriptorLength + 1 || std::memcmp(gif.data(), "GIF8", 4) != 0 ||
      gif.back() != ';')
    return false;
  const unsigned char flags = gif[10];
  blocks.bitsPerPixel = (flags & 0x07) + 1;
  // Three bytes for each of 2^bits entries: 8 bits give 768 bytes, 1 bit gives 6.
  blocks.tableLength = (flags & 0x80) ? 3u << blocks.bitsPerPixel : 0;
  size_t at = HeaderLength + blocks.tableLength;
  blocks.loopInsertAt = at;
  while (at < gif.size() && gif[at] == 0x21) {
    const bool control = at + 1 < gif.size() && gif[at + 1] == 0xf9;
    at = skipExtension(gif, at);
    if (at == 0) return false;
    if (control) blocks.loopInsertAt = at;
  }
  // Requires a byte beyond the descriptor too, so append can read the descriptor's flags without a
  // further check.
  if (at + DescriptorLength >= gif.size() || gif[at] != ',') return false;
  blocks.extensionsEnd = at;
  return true;
}

std::vector<unsigned char> frameBlob(MagickWand* frame, std::string& failure) {
  size_t length = 0;
  unsigned char* blob = MagickGetImageBlob(frame, &length);
  std::vector<unsigned char> gif;
  if (blob && length > 0) gif.assign(blob, blob + length);
  if (blob) MagickRelinquishMemory(blob);
  if (gif.empty()) {
    failure = takeWandException(frame);
    if (failure.empty()) failure = "MagickGetImageBlob() failed";
  }
  return gif;
}

std::vector<unsigned char> loopBlock(size_t iterations) {
  // The block stores repeats after the first showing, low byte first: 300 iterations become 299,
  // written as 2b 01. Zero stays zero, which means endless.
  const unsigned repeats = iterations ? static_cast<unsigned>(iterations - 1) : 0;
  std::vector<unsigned char> block = {0x21, 0xff, 0x0b};
  block.insert(block.end(), "NETSCAPE2.0", "NETSCAPE2.0" + 11);
  const unsigned char tail[] = {0x03, 0x01, static_cast<unsigned char>(repeats & 0xff),
                                static_cast<unsigned char>((repeats >> 8) & 0xff), 0x00};
  block.insert(block.end(), tail, tail + sizeof tail);
  return block;
}

}  // namespace

GifStreamWriter::GifStreamWriter(std::FILE* file, int frameCount)
    : file_(file), frameCount_(frameCount) {}

std::string GifStreamWriter::put(const unsigned char* data, size_t length) {
  if (length == 0 || std::fwrite(data, 1, length, file_) == length) return "";
  return "MagickWriteImages() failed";
}

EncodedGifFrame encodeGifFrame(MagickWand* frame) {
  EncodedGifFrame encoded;
  encoded.gif = frameBlob(frame, encoded.failure);
  const Image* image = GetImageFromMagickWand(frame);
  // Without an image, 256 makes append compare the whole table.
  encoded.colours = image ? image->colors : 256;
  encoded.iterations = MagickGetImageIterations(frame);
  return encoded;
}

std::string GifStreamWriter::append(MagickWand* frame) { return append(encodeGifFrame(frame)); }

std::string GifStreamWriter::append(const EncodedGifFrame& frame) {
  if (!frame.failure.empty()) return frame.failure;
  const std::vector<unsigned char>& gif = frame.gif;
  FrameBlocks blocks;
  if (!parseFrame(gif, blocks)) return MalformedText;
  const unsigned char* table = gif.data() + HeaderLength;
  const size_t descriptor = blocks.extensionsEnd;
  std::string failure;
  // Counted only after parsing succeeds, so a malformed first frame leaves the header still to be
  // written.
  if (written_++ == 0) {
    std::memcpy(globalTable_.data(), table, blocks.tableLength);
    failure = put(gif.data(), blocks.loopInsertAt);
    if (failure.empty() && frameCount_ > 1 && frame.iterations != 1) {
      const std::vector<unsigned char> loop = loopBlock(frame.iterations);
      failure = put(loop.data(), loop.size());
    }
    // Stops one byte short to drop this frame's ';', which would end the file early.
    if (failure.empty())
      failure = put(gif.data() + blocks.loopInsertAt, gif.size() - 1 - blocks.loopInsertAt);
    return failure;
  }
  // A later frame keeps the file's table when its own colours match it (the
  // library compares only the entries the frame uses).
  const size_t used = std::min<size_t>(3 * frame.colours, blocks.tableLength);
  const bool ownTable = std::memcmp(table, globalTable_.data(), used) != 0;
  const size_t extensions = HeaderLength + blocks.tableLength;
  // Leaves out the frame's header and table, and stops before the descriptor's last byte because
  // its flags may change.
  failure = put(gif.data() + extensions, descriptor + DescriptorLength - 1 - extensions);
  unsigned char flags = gif[descriptor + DescriptorLength - 1];
  // 0x80 announces a local table and the low three bits hold its size: 8 bits per pixel set 0x87.
  // The table must directly follow this byte.
  if (ownTable) flags |= static_cast<unsigned char>(0x80 | (blocks.bitsPerPixel - 1));
  if (failure.empty()) failure = put(&flags, 1);
  if (failure.empty() && ownTable) failure = put(table, blocks.tableLength);
  if (failure.empty())
    failure = put(gif.data() + descriptor + DescriptorLength,
                  gif.size() - 1 - descriptor - DescriptorLength);
  return failure;
}

std::string GifStreamWriter::finish() {
  // Replaces the terminators dropped from the frames; the file is left open for the caller.
  const unsigned char terminator = ';';
  return put(&terminator, 1);
}

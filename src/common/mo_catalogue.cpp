/*
 * Parses a gettext .mo catalogue held in memory into pairs of original text and translation. The
 * magic number gives the byte order, then entry i of the originals table is paired with entry i of
 * the translations table, each read through a bounds-checked helper. One bad entry rejects the
 * whole catalogue.
 */
#include "common/mo_catalogue.h"

#include <cstdint>
#include <cstring>

namespace {
constexpr uint32_t Magic = 0x950412de;
constexpr uint32_t SwappedMagic = 0xde120495;

uint32_t word(const std::string& data, size_t at, bool swapped) {
  uint32_t value = 0;
  std::memcpy(&value, data.data() + at, 4);
  return swapped ? __builtin_bswap32(value) : value;
}

// The text of table entry `index`, NUL-terminated inside the file.
std::optional<std::string_view> entry(const std::string& data, uint32_t table, uint32_t index,
                                      bool swapped) {
  // Computed in 64 bits so that large table offsets from the file cannot wrap past the size check.
  const uint64_t at = uint64_t(table) + uint64_t(index) * 8;
  if (at + 8 > data.size()) return std::nullopt;
  const uint64_t length = word(data, at, swapped);
  const uint64_t offset = word(data, at + 4, swapped);
  // Equality fails too, because the NUL needs a byte: offset 100 with length 5 requires at least
  // 106 bytes.
  if (offset + length >= data.size() || data[offset + length] != '\0') return std::nullopt;
  return std::string_view(data.data() + offset, length);
}
}  // namespace

std::optional<MoCatalogue> parseMoCatalogue(std::string bytes) {
  MoCatalogue catalogue;
  // Moved in first, so the views taken below point into the catalogue's own copy.
  catalogue.data = std::move(bytes);
  const std::string& data = catalogue.data;
  if (data.size() < 20) return std::nullopt;
  const uint32_t magic = word(data, 0, false);
  if (magic != Magic && magic != SwappedMagic) return std::nullopt;
  const bool swapped = magic == SwappedMagic;
  const uint32_t count = word(data, 8, swapped);
  const uint32_t originals = word(data, 12, swapped);
  const uint32_t translations = word(data, 16, swapped);
  for (uint32_t i = 0; i < count; ++i) {
    const auto id = entry(data, originals, i, swapped);
    const auto text = entry(data, translations, i, swapped);
    if (!id || !text) return std::nullopt;
    // The header (empty identifier) and empty translations give nothing.
    if (id->empty() || text->empty()) continue;
    catalogue.texts.emplace(*id, text->data());
  }
  return catalogue;
}

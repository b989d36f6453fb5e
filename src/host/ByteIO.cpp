/*
 * Reads and writes integers byte by byte with shifts, so the result does not depend on the
 * machine's byte order. Integer reads go through one bounds check whose failure sticks, and the
 * position moves only after a check has passed. The wider writers are built from the narrower
 * ones, down to U8, which keeps the low 8 bits. ReadBmpHeader runs the reader over a block that
 * may be cut short.
 */
#include "host/ByteIO.h"

#include <cstring>

namespace host {

bool ByteReader::Has(size_t n) {
  // Compares with the bytes left instead of adding `n` to the position, a sum that could wrap for
  // a huge `n`.
  if (!m_Ok || n > Left()) m_Ok = false;
  return m_Ok;
}

uint32_t ByteReader::Little(int bytes) {
  if (!Has(size_t(bytes))) return 0;
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(m_Data[m_Pos + i]) << (8 * i);
  m_Pos += size_t(bytes);
  return v;
}

uint32_t ByteReader::Big(int bytes) {
  if (!Has(size_t(bytes))) return 0;
  uint32_t v = 0;
  // Earlier bytes move up as later ones arrive: 0x12, 0x34 gives 0x12, then 0x1234.
  for (int i = 0; i < bytes; ++i) v = v << 8 | m_Data[m_Pos + i];
  m_Pos += size_t(bytes);
  return v;
}

uint32_t ByteReader::U8() { return Little(1); }
uint32_t ByteReader::U16LE() { return Little(2); }
uint32_t ByteReader::U16BE() { return Big(2); }
uint32_t ByteReader::U24LE() { return Little(3); }
uint32_t ByteReader::U32LE() { return Little(4); }
uint32_t ByteReader::U32BE() { return Big(4); }

uint64_t ByteReader::U64LE() {
  // Checks all 8 bytes first; otherwise a value cut in half would still take its first 4.
  if (!Has(8)) return 0;
  // Read in its own statement because the operands of | have no fixed order of evaluation.
  uint64_t lo = Little(4);
  return lo | uint64_t(Little(4)) << 32;
}

bool ByteReader::Skip(size_t n) {
  if (!Has(n)) return false;
  m_Pos += n;
  return true;
}

bool ByteReader::Read(void* out, size_t n) {
  if (!Has(n)) return false;
  // An empty block may have a null pointer, which memcpy must not be given even for 0 bytes.
  if (n) std::memcpy(out, m_Data + m_Pos, n);
  m_Pos += n;
  return true;
}

bool ByteReader::Take(size_t n, std::vector<uint8_t>* out) {
  if (!Has(n)) return false;
  out->assign(m_Data + m_Pos, m_Data + m_Pos + n);
  m_Pos += n;
  return true;
}

bool ByteReader::ZeroTerminated(std::string* out) {
  const void* z = m_Ok && Left() > 0 ? std::memchr(m_Data + m_Pos, 0, Left()) : nullptr;
  if (!z) return m_Ok = false;
  const size_t len = size_t(static_cast<const uint8_t*>(z) - (m_Data + m_Pos));
  if (out) out->assign(reinterpret_cast<const char*>(m_Data + m_Pos), len);
  m_Pos += len + 1;
  return true;
}

bool ByteReader::ZeroTerminated16LE(std::u16string* out) {
  std::u16string s;
  for (;;) {
    // Units are taken one by one, so when the block ends early those before the end are already
    // consumed, though `out` stays untouched.
    if (!Has(2)) return false;
    const char16_t u = static_cast<char16_t>(U16LE());
    if (u == 0) break;
    s.push_back(u);
  }
  if (out) *out = std::move(s);
  return true;
}

void ByteWriter::U16LE(uint32_t v) {
  U8(v);
  U8(v >> 8);
}
void ByteWriter::U16BE(uint32_t v) {
  U8(v >> 8);
  U8(v);
}
void ByteWriter::U24LE(uint32_t v) {
  U16LE(v);
  U8(v >> 16);
}
void ByteWriter::U24BE(uint32_t v) {
  U8(v >> 16);
  U16BE(v);
}
void ByteWriter::U32LE(uint32_t v) {
  U16LE(v);
  U16LE(v >> 16);
}
void ByteWriter::U32BE(uint32_t v) {
  U16BE(v >> 16);
  U16BE(v);
}
void ByteWriter::Bytes(const void* p, size_t n) {
  const uint8_t* s = static_cast<const uint8_t*>(p);
  if (n) m_Bytes.insert(m_Bytes.end(), s, s + n);
}

size_t ReadBmpHeader(const uint8_t* bytes, size_t size, BmpHeader* out) {
  *out = BmpHeader();
  ByteReader in(bytes, size);
  out->magic = static_cast<uint16_t>(in.U16LE());
  out->fileSize = in.U32LE();
  out->reserved1 = static_cast<uint16_t>(in.U16LE());
  out->reserved2 = static_cast<uint16_t>(in.U16LE());
  out->dataOffset = in.U32LE();
  out->infoSize = in.U32LE();
  // The 18 bytes up to here are common to both layouts; without the size field the layout cannot
  // be chosen.
  if (!in.ok()) return in.Offset();
  if (out->infoSize == 12) {
    // Widened from unsigned 16 bits, so 0xFFFF is 65535 here, while the long form keeps the sign
    // of its 32 bits.
    out->width = static_cast<int32_t>(in.U16LE());
    out->height = static_cast<int32_t>(in.U16LE());
    out->planes = static_cast<uint16_t>(in.U16LE());
    out->bits = static_cast<uint16_t>(in.U16LE());
  } else {
    out->width = static_cast<int32_t>(in.U32LE());
    out->height = static_cast<int32_t>(in.U32LE());
    out->planes = static_cast<uint16_t>(in.U16LE());
    out->bits = static_cast<uint16_t>(in.U16LE());
    out->compression = in.U32LE();
    in.U32LE();  // image size, not needed
    out->xPixelsPerMetre = static_cast<int32_t>(in.U32LE());
    out->yPixelsPerMetre = static_cast<int32_t>(in.U32LE());
    out->coloursUsed = in.U32LE();
    in.U32LE();  // important colours
  }
  return in.Offset();
}

}  // namespace host

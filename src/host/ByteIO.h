// Bytes in a stated order: the one reader and writer of the program's file
// formats (score documents, page data, the scan index, page images, the
// engine's page loader), so that every file is the same on any machine and
// no read leaves its buffer.
//
// ByteReader reads forward through a block. Every read checks the bytes
// left; a read that does not fit answers 0 (or false), takes nothing, and
// fails the reader: from then on every read fails too, so a caller may read a
// whole record and check ok() once. ByteWriter appends to a growing block.
// Every multi-byte value names its byte order: LE (low byte first) or BE.
#ifndef TALLOWMERE_HOST_BYTEIO_H
#define TALLOWMERE_HOST_BYTEIO_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

class ByteReader {
 public:
  ByteReader(const void* data, size_t size)
      : m_Data(static_cast<const uint8_t*>(data)), m_Size(data ? size : 0) {}

  bool ok() const { return m_Ok; }
  size_t Offset() const { return m_Pos; }
  size_t Left() const { return m_Size - m_Pos; }
  // The next byte to be read (the block's end once it is all read).
  const uint8_t* Here() const { return m_Data + m_Pos; }
  // True when `n` more bytes can be read; else the reader fails.
  bool Has(size_t n);

  // Values widened to 32 bits, so that callers may shift them freely.
  uint32_t U8();
  uint32_t U16LE();
  uint32_t U16BE();
  uint32_t U24LE();
  uint32_t U32LE();
  uint32_t U32BE();
  uint64_t U64LE();
  bool Skip(size_t n);
  bool Read(void* out, size_t n);
  bool Take(size_t n, std::vector<uint8_t>* out);
  // A zero-terminated 8-bit text, or a run of UTF-16 LE units closed by a 0
  // unit; the terminator is read and not kept. False (and failed) when the
  // block ends first. `out` may be null.
  bool ZeroTerminated(std::string* out);
  bool ZeroTerminated16LE(std::u16string* out);

 private:
  uint32_t Little(int bytes);
  uint32_t Big(int bytes);

  const uint8_t* m_Data;
  size_t m_Size;
  size_t m_Pos = 0;
  bool m_Ok = true;
};

class ByteWriter {
 public:
  void U8(uint32_t v) { m_Bytes.push_back(static_cast<uint8_t>(v)); }
  void U16LE(uint32_t v);
  void U16BE(uint32_t v);
  void U24LE(uint32_t v);
  void U24BE(uint32_t v);
  void U32LE(uint32_t v);
  void U32BE(uint32_t v);
  void Bytes(const void* p, size_t n);
  void Bytes(const std::vector<uint8_t>& v) { m_Bytes.insert(m_Bytes.end(), v.begin(), v.end()); }
  std::vector<uint8_t>& Get() { return m_Bytes; }
  const std::vector<uint8_t>& View() const { return m_Bytes; }
  size_t Size() const { return m_Bytes.size(); }

 private:
  std::vector<uint8_t> m_Bytes;
};

// Values of the little-endian words stored in memory blocks (engine
// records, sprite areas): the 4 bytes at `p`.
inline uint32_t ReadU32LE(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void WriteU32LE(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// The file and information headers of a BMP file, as stored (the readers
// decide what they accept). The short 12-byte information header has 16-bit
// width and height and no compression, resolution or palette count.
struct BmpHeader {
  uint16_t magic = 0;  // 0x4D42, "BM"
  uint32_t fileSize = 0;
  uint16_t reserved1 = 0, reserved2 = 0;
  uint32_t dataOffset = 0;
  uint32_t infoSize = 0;
  int32_t width = 0, height = 0;  // height < 0: rows stored top down
  uint16_t planes = 0, bits = 0;
  uint32_t compression = 0;
  int32_t xPixelsPerMetre = 0, yPixelsPerMetre = 0;
  uint32_t coloursUsed = 0;
};
// Reads the headers from the first `size` bytes of a file, field by field;
// the answer is the number of bytes of whole fields read (a field cut by the
// end, and every one after it, reads as 0): 54 for a whole 40-byte
// information header, 26 for a whole 12-byte one.
size_t ReadBmpHeader(const uint8_t* bytes, size_t size, BmpHeader* out);

}  // namespace host

#endif

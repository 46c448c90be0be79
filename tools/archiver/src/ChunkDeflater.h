// Deflate of one file in independent chunks: each chunk is primed with the 32 KiB before it, and
// all but the last end on a byte boundary (sync flush), so the chunks' outputs laid end to end
// form one deflate stream, while the chunks can be compressed on different threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct z_stream_s;

namespace archiver {

constexpr size_t DeflateWindow = 32 * 1024;

class ChunkDeflater {
public:
    explicit ChunkDeflater(int level);
    ~ChunkDeflater();
    ChunkDeflater(const ChunkDeflater&) = delete;
    ChunkDeflater& operator=(const ChunkDeflater&) = delete;

    // Replaces `out` with the raw deflate data of `data`. `dictionary` is the input just before
    // `data` (up to DeflateWindow bytes, may be empty); `last` ends the stream. Data that deflate
    // cannot shrink (already compressed or random) comes out as stored blocks, found by a trial
    // on samples before the chunk is deflated, or by the deflated size after. Returns true when
    // the chunk was stored.
    bool compress(const uint8_t* dictionary, size_t dictionaryLength, const uint8_t* data,
                  size_t length, bool last, std::vector<uint8_t>& out);

private:
    bool looksIncompressible(const uint8_t* data, size_t length);

    z_stream_s* stream_;
    z_stream_s* trial_;
    std::vector<uint8_t> trialOut_;
};

// The size of `length` bytes as deflate stored blocks.
size_t storedSize(size_t length);

uint32_t crc32Of(uint32_t crc, const uint8_t* data, size_t length);
// The CRC of A followed by B, from the CRCs of both and B's length (below 2 GiB).
uint32_t crc32Combine(uint32_t crcA, uint32_t crcB, uint32_t lengthB);

} // namespace archiver

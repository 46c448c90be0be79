// Deflate of one file in independent chunks: all but the last end on a byte boundary with no final
// block, so the chunks' outputs laid end to end form one deflate stream, while the chunks can be
// compressed on different threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct libdeflate_compressor;

namespace archiver {

class ChunkDeflater {
public:
    explicit ChunkDeflater(int level); // 1 to 9, as zlib's; throws std::bad_alloc
    ~ChunkDeflater();
    ChunkDeflater(const ChunkDeflater&) = delete;
    ChunkDeflater& operator=(const ChunkDeflater&) = delete;

    // Replaces `out` with the raw deflate data of `data`; `last` ends the stream. Each chunk is
    // compressed on its own: no match reaches into the chunk before it. Data that deflate cannot
    // shrink (already compressed or random) comes out as stored blocks, found by a trial on samples
    // before the chunk is deflated, or by the deflated size after. Returns true when the chunk was
    // stored.
    bool Compress(const uint8_t* data, size_t length, bool last, std::vector<uint8_t>& out);

private:
    bool LooksIncompressible(const uint8_t* data, size_t length);

    libdeflate_compressor* compressor_;
    libdeflate_compressor* trial_;
    std::vector<uint8_t> trialOut_;
};

// The size of `length` bytes as deflate stored blocks.
size_t StoredSize(size_t length);

uint32_t Crc32Of(uint32_t crc, const uint8_t* data, size_t length);
// The CRC of A followed by B, from the CRCs of both and B's length (below 2 GiB).
uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint32_t lengthB);

} // namespace archiver

#include "core/zip/ChunkDeflater.h"

#include <algorithm>
#include <climits>
#include <libdeflate.h>
#include <new>
#include <stdexcept>
#include <zlib.h>

namespace archiver {

namespace {

constexpr size_t StoredBlockMax = 65535;
// The trial: a few samples spread over the chunk, at the fastest level. Below the smaller size a
// chunk is simply deflated, as the trial would cost a good part of the work.
constexpr size_t SampleSize = 16 * 1024;
constexpr size_t SampleCount = 4;
constexpr size_t TrialMinimum = 4 * SampleSize;

// A sample that deflate shrinks to less than this share (in 1/1000) is compressible data; one
// of them is enough to deflate the chunk. Already-compressed formats stay above it.
constexpr size_t CompressiblePerMille = 990;

// libdeflate's level 6 looks at 35 earlier positions for a match, zlib's at up to 128. On text with
// many short repeats (the benchmark's trees) 35 gives archives 2.5% larger than zlib's level 6;
// from about 70 they are as small, and 80 keeps a margin. On ordinary files (programs, headers,
// documents) the depth changes little: both are smaller than zlib's. Measured in
// bench/archiver.sh; see the archiver's README.
constexpr unsigned NormalSearchDepth = 80;
constexpr int NormalLevel = 6;

void AppendStored(const uint8_t* data, size_t length, bool last, std::vector<uint8_t>& out) {
    size_t at = out.size();
    out.resize(at + StoredSize(length));
    uint8_t* p = out.data() + at;
    do {
        size_t n = std::min(length, StoredBlockMax);
        // Stored blocks start on a byte boundary, where every earlier chunk ended.
        *p++ = last && n == length ? 1 : 0;
        *p++ = static_cast<uint8_t>(n);
        *p++ = static_cast<uint8_t>(n >> 8);
        *p++ = static_cast<uint8_t>(~n);
        *p++ = static_cast<uint8_t>(~n >> 8);
        std::copy(data, data + n, p);
        p += n;
        data += n;
        length -= n;
    } while (length > 0);
}

// libdeflate chooses its CRC and inflate routines for this processor on their first call and
// keeps the choice in plain globals: two threads making that first call at once race (the
// compressing threads take CRCs while the test inflates). The choice is made here, before main
// and so before any thread of the run.
const bool routinesChosen = [] {
    const uint8_t byte = 0;
    libdeflate_crc32(0, &byte, 1);
    // An empty final block with fixed codes.
    const uint8_t empty[] = {0x03, 0x00};
    uint8_t out[1];
    if (libdeflate_decompressor* d = libdeflate_alloc_decompressor()) {
        libdeflate_deflate_decompress(d, empty, sizeof empty, out, sizeof out, nullptr);
        libdeflate_free_decompressor(d);
    }
    return true;
}();

} // namespace

size_t StoredSize(size_t length) {
    size_t blocks = length == 0 ? 1 : (length + StoredBlockMax - 1) / StoredBlockMax;
    return length + 5 * blocks;
}

ChunkDeflater::ChunkDeflater(int level)
    : compressor_(libdeflate_alloc_compressor(std::clamp(level, 1, 9))),
      trial_(libdeflate_alloc_compressor(1)) {
    if (!compressor_ || !trial_) {
        libdeflate_free_compressor(compressor_);
        libdeflate_free_compressor(trial_);
        throw std::bad_alloc();
    }
    if (level == NormalLevel)
        libdeflate_set_max_search_depth(compressor_, NormalSearchDepth);
}

ChunkDeflater::~ChunkDeflater() {
    libdeflate_free_compressor(compressor_);
    libdeflate_free_compressor(trial_);
}

bool ChunkDeflater::LooksIncompressible(const uint8_t* data, size_t length) {
    if (length < TrialMinimum)
        return false;
    trialOut_.resize(SampleSize);
    for (size_t i = 0; i < SampleCount; ++i) {
        size_t at = (length - SampleSize) / (SampleCount - 1) * i;
        // 0: it did not fit in the sample's own size, so it does not compress.
        size_t n = libdeflate_deflate_compress(trial_, data + at, SampleSize, trialOut_.data(),
                                               trialOut_.size());
        if (n != 0 && n * 1000 < SampleSize * CompressiblePerMille)
            return false;
    }
    return true;
}

bool ChunkDeflater::Compress(const uint8_t* data, size_t length, bool last,
                             std::vector<uint8_t>& out) {
    if (length > UINT_MAX / 2)
        throw std::length_error("deflate chunk too large");
    out.clear();
    if (LooksIncompressible(data, length)) {
        AppendStored(data, length, last, out);
        return true;
    }
    // An empty file's buffer may be no buffer at all; libdeflate does pointer arithmetic on it
    // even for no bytes.
    static const uint8_t nothing = 0;
    if (length == 0)
        data = &nothing;
    // Room for a chunk no larger than stored blocks; a larger one is stored instead.
    out.resize(StoredSize(length));
    size_t produced =
        libdeflate_deflate_compress_part(compressor_, data, length, out.data(), out.size(), last);
    if (produced == 0) {
        out.clear();
        AppendStored(data, length, last, out);
        return true;
    }
    out.resize(produced);
    return false;
}

uint32_t Crc32Of(uint32_t crc, const uint8_t* data, size_t length) {
    // libdeflate takes no buffer to mean "the initial CRC", which would lose `crc`.
    if (length == 0)
        return crc;
    return libdeflate_crc32(crc, data, length);
}

uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint32_t lengthB) {
    // z_off_t is 32 bits wide on Windows; B is a chunk, far below that.
    return static_cast<uint32_t>(crc32_combine(crcA, crcB, static_cast<z_off_t>(lengthB)));
}

} // namespace archiver

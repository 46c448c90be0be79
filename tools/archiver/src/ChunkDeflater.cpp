#include "ChunkDeflater.h"

#include <algorithm>
#include <climits>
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

void appendStored(const uint8_t* data, size_t length, bool last, std::vector<uint8_t>& out) {
    size_t at = out.size();
    out.resize(at + storedSize(length));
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

} // namespace

size_t storedSize(size_t length) {
    size_t blocks = length == 0 ? 1 : (length + StoredBlockMax - 1) / StoredBlockMax;
    return length + 5 * blocks;
}

ChunkDeflater::ChunkDeflater(int level) : stream_(new z_stream{}), trial_(new z_stream{}) {
    if (deflateInit2(stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete stream_;
        delete trial_;
        throw std::bad_alloc();
    }
    if (deflateInit2(trial_, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        deflateEnd(stream_);
        delete stream_;
        delete trial_;
        throw std::bad_alloc();
    }
}

ChunkDeflater::~ChunkDeflater() {
    deflateEnd(stream_);
    deflateEnd(trial_);
    delete stream_;
    delete trial_;
}

bool ChunkDeflater::looksIncompressible(const uint8_t* data, size_t length) {
    if (length < TrialMinimum)
        return false;
    trialOut_.resize(deflateBound(trial_, SampleSize));
    for (size_t i = 0; i < SampleCount; ++i) {
        size_t at = (length - SampleSize) / (SampleCount - 1) * i;
        deflateReset(trial_);
        trial_->next_in = const_cast<Bytef*>(data + at);
        trial_->avail_in = static_cast<uInt>(SampleSize);
        trial_->next_out = trialOut_.data();
        trial_->avail_out = static_cast<uInt>(trialOut_.size());
        if (deflate(trial_, Z_FINISH) != Z_STREAM_END)
            return false;
        if (trial_->total_out * 1000 < SampleSize * CompressiblePerMille)
            return false;
    }
    return true;
}

bool ChunkDeflater::compress(const uint8_t* dictionary, size_t dictionaryLength,
                             const uint8_t* data, size_t length, bool last,
                             std::vector<uint8_t>& out) {
    if (length > UINT_MAX / 2)
        throw std::length_error("deflate chunk too large");
    out.clear();
    if (looksIncompressible(data, length)) {
        appendStored(data, length, last, out);
        return true;
    }
    deflateReset(stream_);
    if (dictionaryLength > 0)
        deflateSetDictionary(stream_, dictionary, static_cast<uInt>(dictionaryLength));
    // The bound covers the stream's data; a sync flush adds at most a few bytes more.
    out.resize(deflateBound(stream_, static_cast<uLong>(length)) + 16);
    stream_->next_in = const_cast<Bytef*>(data);
    stream_->avail_in = static_cast<uInt>(length);
    size_t produced = 0;
    int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        stream_->next_out = out.data() + produced;
        stream_->avail_out = static_cast<uInt>(out.size() - produced);
        int rc = deflate(stream_, flush);
        produced = out.size() - stream_->avail_out;
        if (rc == Z_STREAM_END ||
            (!last && rc == Z_OK && stream_->avail_out > 0 && stream_->avail_in == 0))
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw std::runtime_error("deflate failed");
        out.resize(out.size() * 2);
    }
    if (produced > storedSize(length)) {
        out.clear();
        appendStored(data, length, last, out);
        return true;
    }
    out.resize(produced);
    return false;
}

uint32_t crc32Of(uint32_t crc, const uint8_t* data, size_t length) {
    while (length > 0) {
        uInt n = length > (1u << 30) ? (1u << 30) : static_cast<uInt>(length);
        crc = static_cast<uint32_t>(::crc32(crc, data, n));
        data += n;
        length -= n;
    }
    return crc;
}

uint32_t crc32Combine(uint32_t crcA, uint32_t crcB, uint32_t lengthB) {
    // z_off_t is 32 bits wide on Windows; B is a chunk, far below that.
    return static_cast<uint32_t>(crc32_combine(crcA, crcB, static_cast<z_off_t>(lengthB)));
}

} // namespace archiver

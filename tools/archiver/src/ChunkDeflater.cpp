#include "ChunkDeflater.h"

#include <climits>
#include <new>
#include <stdexcept>
#include <zlib.h>

namespace archiver {

ChunkDeflater::ChunkDeflater(int level) : stream_(new z_stream{}) {
    if (deflateInit2(stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete stream_;
        throw std::bad_alloc();
    }
}

ChunkDeflater::~ChunkDeflater() {
    deflateEnd(stream_);
    delete stream_;
}

void ChunkDeflater::compress(const uint8_t* dictionary, size_t dictionaryLength,
                             const uint8_t* data, size_t length, bool last,
                             std::vector<uint8_t>& out) {
    if (length > UINT_MAX / 2)
        throw std::length_error("deflate chunk too large");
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
    out.resize(produced);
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

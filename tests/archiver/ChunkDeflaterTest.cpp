#include "ChunkDeflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

using namespace archiver;

namespace {

std::vector<uint8_t> inflateRaw(const std::vector<uint8_t>& in, size_t expected) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    std::vector<uint8_t> out(expected + 1);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u); // nothing after the final block
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// Text-like data with long-range repeats, and a random stretch.
std::vector<uint8_t> sample(size_t size) {
    std::mt19937 rng(7);
    std::vector<uint8_t> block(20000);
    for (auto& b : block)
        b = static_cast<uint8_t>('a' + rng() % 26);
    std::vector<uint8_t> data;
    while (data.size() < size)
        data.insert(data.end(), block.begin(), block.end());
    data.resize(size);
    for (size_t i = size / 2; i < size / 2 + 50000 && i < size; ++i)
        data[i] = static_cast<uint8_t>(rng());
    return data;
}

struct Chunked {
    std::vector<uint8_t> deflated;
    uint32_t crc = 0;
};

Chunked deflateInChunks(const std::vector<uint8_t>& data, size_t chunk) {
    ChunkDeflater deflater(6);
    Chunked result;
    std::vector<uint8_t> out;
    for (size_t at = 0; at < data.size(); at += chunk) {
        size_t n = std::min(chunk, data.size() - at);
        size_t dict = std::min(at, DeflateWindow);
        deflater.compress(data.data() + at - dict, dict, data.data() + at, n, at + n == data.size(),
                          out);
        uint32_t crc = crc32Of(0, data.data() + at, n);
        result.crc = at == 0 ? crc : crc32Combine(result.crc, crc, static_cast<uint32_t>(n));
        result.deflated.insert(result.deflated.end(), out.begin(), out.end());
    }
    return result;
}

TEST(ChunkDeflater, ChunksFormOneStreamWithTheWholeCrc) {
    for (size_t size : {size_t(1), size_t(65536), size_t(1000003)}) {
        std::vector<uint8_t> data = sample(size);
        Chunked c = deflateInChunks(data, 65536);
        EXPECT_EQ(inflateRaw(c.deflated, data.size()), data) << size;
        EXPECT_EQ(c.crc, crc32Of(0, data.data(), data.size())) << size;
    }
}

TEST(ChunkDeflater, DictionaryKeepsChunkedOutputAsSmallAsOneStream) {
    // The repeats are 20000 bytes apart: a chunk compressed without the bytes before it would
    // store its first block again, about 30% more here.
    std::vector<uint8_t> data = sample(1 << 20);
    size_t chunked = deflateInChunks(data, 65536).deflated.size();
    size_t whole = deflateInChunks(data, data.size()).deflated.size();
    EXPECT_LE(chunked, whole + whole / 100);
}

std::vector<uint8_t> noise(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> data(size);
    for (auto& b : data)
        b = static_cast<uint8_t>(rng());
    return data;
}

TEST(ChunkDeflater, IncompressibleChunksAreStoredInsideTheStream) {
    // Noise between compressible chunks, in chunks above and below the trial's minimum: the
    // noise is stored (found by the trial, or by the deflated size), the text around it still
    // deflated with the noise as its dictionary, and the whole inflates as one stream.
    struct Case {
        size_t chunk;
        std::vector<char> kinds; // t = text, n = noise
    };
    for (const Case& c : {Case{1 << 20, {'n', 't', 'n', 'n', 't'}}, Case{20000, {'t', 'n', 't'}},
                          Case{1 << 20, {'n'}}}) {
        std::vector<uint8_t> data, text = sample(4 * c.chunk); // its noisy stretch is cut off
        text.resize(c.chunk);
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            std::vector<uint8_t> part = c.kinds[i] == 'n' ? noise(c.chunk, unsigned(i)) : text;
            data.insert(data.end(), part.begin(), part.end());
        }
        ChunkDeflater deflater(6);
        std::vector<uint8_t> stream, out;
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            size_t at = i * c.chunk, dict = std::min(at, DeflateWindow);
            bool stored = deflater.compress(data.data() + at - dict, dict, data.data() + at,
                                            c.chunk, i + 1 == c.kinds.size(), out);
            EXPECT_EQ(stored, c.kinds[i] == 'n') << c.chunk << " chunk " << i;
            if (stored)
                EXPECT_EQ(out.size(), storedSize(c.chunk));
            else
                EXPECT_LT(out.size(), c.chunk * 7 / 10);
            stream.insert(stream.end(), out.begin(), out.end());
        }
        EXPECT_EQ(inflateRaw(stream, data.size()), data) << c.chunk;
    }
}

} // namespace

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

TEST(ChunkDeflater, IncompressibleDataGrowsOnlySlightly) {
    std::mt19937 rng(3);
    std::vector<uint8_t> data(3 << 20);
    for (auto& b : data)
        b = static_cast<uint8_t>(rng());
    Chunked c = deflateInChunks(data, 1 << 20);
    EXPECT_EQ(inflateRaw(c.deflated, data.size()), data);
    EXPECT_LE(c.deflated.size(),
              data.size() + (data.size() >> 8) + 64); // as localNeedsZip64 allows
}

} // namespace

#include "core/zip/ChunkDeflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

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
        deflater.Compress(data.data() + at, n, at + n == data.size(), out);
        uint32_t crc = Crc32Of(0, data.data() + at, n);
        result.crc = at == 0 ? crc : Crc32Combine(result.crc, crc, static_cast<uint32_t>(n));
        result.deflated.insert(result.deflated.end(), out.begin(), out.end());
    }
    return result;
}

TEST(ChunkDeflater, ChunksFormOneStreamWithTheWholeCrc) {
    // zlib reads the chunks back: a chunk that ended with a final block, or off a byte boundary,
    // would stop the stream early or garble the next one. The sizes give chunks that end on every
    // bit of their last byte, and chunks of one byte.
    for (size_t size : {size_t(1), size_t(65536), size_t(1000003)})
        for (size_t chunk : {size_t(1), size_t(777), size_t(65536)}) {
            if (chunk == 1 && size > 65536)
                continue;
            std::vector<uint8_t> data = sample(size);
            Chunked c = deflateInChunks(data, chunk);
            EXPECT_EQ(inflateRaw(c.deflated, data.size()), data) << size << " / " << chunk;
            EXPECT_EQ(c.crc, Crc32Of(0, data.data(), data.size())) << size << " / " << chunk;
        }
}

TEST(ChunkDeflater, AnEmptyChunkWithNoBufferIsAnEmptyStreamAndKeepsTheCrc) {
    // An empty file is read into an empty vector, whose data() may be null.
    ChunkDeflater deflater(6);
    std::vector<uint8_t> out;
    EXPECT_FALSE(deflater.Compress(nullptr, 0, true, out));
    EXPECT_TRUE(inflateRaw(out, 0).empty());
    EXPECT_EQ(Crc32Of(0, nullptr, 0), 0u);
    EXPECT_EQ(Crc32Of(0x12345678, nullptr, 0), 0x12345678u);
    // An empty chunk after others adds nothing to their stream.
    std::vector<uint8_t> data = sample(1000), stream;
    deflater.Compress(data.data(), data.size(), false, out);
    stream = out;
    deflater.Compress(nullptr, 0, true, out);
    stream.insert(stream.end(), out.begin(), out.end());
    EXPECT_EQ(inflateRaw(stream, data.size()), data);
}

// Office-like text: words of a small vocabulary and numbers, many short repeats close together.
std::vector<uint8_t> wordText(size_t size) {
    static const char* const words[] = {"cliente", "conta", "nota", "fiscal", "valor", "total",
                                        "saldo", "data", "pagamento", "produto", "imposto",
                                        "desconto", "dezembro", "fornecedor", "quantidade"};
    std::mt19937 rng(11);
    std::string text;
    while (text.size() < size) {
        for (unsigned i = 0, n = 4 + rng() % 11; i < n; ++i)
            text += std::string(words[rng() % 15]) + ' ';
        text += std::to_string(rng() % 100000) + '\n';
    }
    return std::vector<uint8_t>(text.begin(), text.begin() + static_cast<long>(size));
}

size_t zlibLevel6Size(const std::vector<uint8_t>& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6), Z_OK);
    return size - 6; // zlib's header and Adler-32
}

TEST(ChunkDeflater, NormalLevelIsNoLargerThanZlibs) {
    // The archive must be no larger than one a zlib-based writer makes at its default level; the
    // search depth set for level 6 is what keeps it so on text like this (the library's own
    // depth gives about 2.5% more).
    std::vector<uint8_t> data = wordText(2 << 20);
    size_t ours = deflateInChunks(data, 1 << 20).deflated.size();
    EXPECT_LE(ours, zlibLevel6Size(data));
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
    // noise is stored (found by the trial, or by the deflated size), the text around it is still
    // deflated, and the whole inflates as one stream.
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
            size_t at = i * c.chunk;
            bool stored =
                deflater.Compress(data.data() + at, c.chunk, i + 1 == c.kinds.size(), out);
            EXPECT_EQ(stored, c.kinds[i] == 'n') << c.chunk << " chunk " << i;
            if (stored)
                EXPECT_EQ(out.size(), StoredSize(c.chunk));
            else
                EXPECT_LT(out.size(), c.chunk * 7 / 10);
            stream.insert(stream.end(), out.begin(), out.end());
        }
        EXPECT_EQ(inflateRaw(stream, data.size()), data) << c.chunk;
    }
}

} // namespace

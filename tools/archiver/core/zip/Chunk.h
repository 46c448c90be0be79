// One compressed chunk of a file, as the entry writer takes it.
#pragma once

#include "core/FileSystem.h"
#include "core/zip/ZipRecords.h"

#include <cstdint>
#include <vector>

namespace archiver {

struct Chunk {
    bool first = false;
    bool last = false;        // the file ends with this chunk
    bool changed = false;     // on the last chunk: size or time changed while the file was read
    FileInfo opened;          // on the first chunk: the file as it was when opened
    std::uint32_t length = 0; // bytes of the file in this chunk
    std::uint32_t crc = 0;    // of those bytes
    // Deflated, unless the chunk is the whole file and deflate did not make it smaller: then
    // the file's bytes as they are, to be stored.
    std::uint16_t method = MethodDeflated;
    std::vector<std::uint8_t> output;
};

} // namespace archiver

// An archive held in memory, for the tests that read archives back, and the read from a string that
// every in-memory file of the tests makes.
#pragma once

#include "core/zip/ArchiveTest.h"

#include <cstring>
#include <string>

// Exactly `length` bytes of `data` from `offset`, as a file's ReadAt; false past its end.
inline bool ReadFromString(const std::string& data, uint64_t offset, void* buffer, size_t length) {
    if (offset > data.size() || length > data.size() - offset)
        return false;
    std::memcpy(buffer, data.data() + offset, length);
    return true;
}

class MemoryBytes : public archiver::ArchiveBytes {
public:
    explicit MemoryBytes(std::string data) : data_(std::move(data)) {}
    uint64_t Size() const override { return data_.size(); }
    bool ReadAt(uint64_t offset, void* buffer, size_t length) override {
        return ReadFromString(data_, offset, buffer, length);
    }

private:
    std::string data_;
};

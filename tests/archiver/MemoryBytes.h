// An archive held in memory, for the tests that read archives back.
#pragma once

#include "core/zip/ArchiveTest.h"

#include <cstring>
#include <string>

class MemoryBytes : public archiver::ArchiveBytes {
public:
    explicit MemoryBytes(std::string data) : data_(std::move(data)) {}
    uint64_t Size() const override { return data_.size(); }
    bool ReadAt(uint64_t offset, void* buffer, size_t length) override {
        if (offset > data_.size() || length > data_.size() - offset)
            return false;
        std::memcpy(buffer, data_.data() + offset, length);
        return true;
    }

private:
    std::string data_;
};

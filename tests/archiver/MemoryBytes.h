// Archives held in memory, for the tests that read archives back, and the read from a string that
// every in-memory file of the tests makes.
#pragma once

#include "core/space/Space.h"
#include "core/zip/ZipDirectory.h"

#include <cstring>
#include <string>

// Exactly `length` bytes of `data` from `offset`, as a file's ReadAt; false past its end.
inline bool ReadFromString(const std::string& data, uint64_t offset, void* buffer, size_t length) {
    if (offset > data.size() || length > data.size() - offset)
        return false;
    std::memcpy(buffer, data.data() + offset, length);
    return true;
}

// A file's bytes held in memory, read as `Base` reads them.
template <class Base>
class InMemory : public Base {
public:
    explicit InMemory(std::string data) : data_(std::move(data)) {}
    uint64_t Size() const override { return data_.size(); }
    bool ReadAt(uint64_t offset, void* buffer, size_t length) override {
        return ReadFromString(data_, offset, buffer, length);
    }

private:
    std::string data_;
};

using MemoryBytes = InMemory<archiver::ArchiveBytes>;

// An earlier archive held in memory, which cannot be deleted.
class MemoryArchive : public InMemory<archiver::StoredArchive> {
public:
    using InMemory::InMemory;
    archiver::SystemError Delete() override { return archiver::errors::AccessDenied; }
};

// What the fuzz targets share: an archive's bytes as an open earlier archive, an output that
// keeps what is written in memory, and the input read a field at a time.
#pragma once

#include "core/Output.h"
#include "core/space/Space.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace archiver::fuzz {

class InputArchive : public StoredArchive {
public:
    explicit InputArchive(std::string bytes)
        : bytes_(std::make_shared<const std::string>(std::move(bytes))) {}
    // The same bytes, not copied: an archive of several MiB is read by several readers.
    explicit InputArchive(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t Size() const override { return bytes_->size(); }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) override {
        if (offset > bytes_->size() || length > bytes_->size() - offset)
            return false;
        std::memcpy(buffer, bytes_->data() + offset, length);
        return true;
    }
    SystemError Delete() override { return errors::AccessDenied; }

private:
    std::shared_ptr<const std::string> bytes_;
};

class StringOutput : public ArchiveOutput {
public:
    std::uint64_t Position() const override { return bytes.size(); }
    using ArchiveOutput::Write;
    void Write(const void* data, std::size_t length) override {
        bytes.append(static_cast<const char*>(data), length);
    }
    void Patch(std::uint64_t offset, const std::string& patch) override {
        bytes.replace(static_cast<std::size_t>(offset), patch.size(), patch);
    }
    void Rewind(std::uint64_t offset) override { bytes.resize(static_cast<std::size_t>(offset)); }
    void FlushToDisk() override {}
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) override {
        if (offset > bytes.size() || length > bytes.size() - offset)
            return false;
        std::memcpy(buffer, bytes.data() + offset, length);
        return true;
    }
    SystemError KeepAs(const std::wstring&, const std::wstring&) override { return 0; }

    std::string bytes;
};

// The input's bytes taken from the front; zeros once it runs out.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t Take(int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<std::uint64_t>(at_ < size_ ? data_[at_++] : 0) << (8 * i);
        return v;
    }
    bool Empty() const { return at_ >= size_; }
    std::size_t Used() const { return at_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A broken promise of the code under test: said on stderr, then a crash libFuzzer keeps.
[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz: %s\n", what.c_str());
    std::abort();
}

} // namespace archiver::fuzz

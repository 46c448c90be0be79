// The archive's output layers: the buffer in front of the file gives the file the bytes the
// writer wrote, whatever mix of writes, patches and rewinds it made; the space watch stops an
// append before the file grows.
#include "core/Output.h"
#include "core/space/SpaceRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace archiver {
namespace {

// The file as a string, with the size of every append it was given.
class StringFile : public ArchiveFile {
public:
    std::uint64_t Size() const override { return bytes.size(); }
    void Append(const void* data, std::size_t length) override {
        appends.push_back(length);
        bytes.append(static_cast<const char*>(data), length);
    }
    // Replaces bytes in place and never lengthens the file. The assertion is fatal for this
    // function alone: it returns before the replacement, and the test goes on with a failure
    // recorded.
    void Overwrite(std::uint64_t offset, const void* data, std::size_t length) override {
        ASSERT_LE(offset + length, bytes.size()) << "overwrite past the file's end";
        bytes.replace(offset, length, static_cast<const char*>(data), length);
    }
    void Truncate(std::uint64_t size) override { bytes.resize(size); }
    void Flush() override { ++flushes; }
    // Reading back is not part of these tests, so it reports failure.
    bool ReadAt(std::uint64_t, void*, std::size_t) override { return false; }
    SystemError KeepAs(const std::wstring&, const std::wstring&) override { return 0; }

    std::string bytes;
    // Kept so that a test can see how the bytes arrived, which the final contents cannot show.
    std::vector<std::size_t> appends;
    int flushes = 0;
};

// One call on the output. Write ignores the offset, so its rows give 0; Rewind ignores the bytes.
struct Step {
    enum Kind { Write, Patch, Rewind } kind;
    std::uint64_t at;  // Patch, Rewind: the offset
    std::string bytes; // Write, Patch
};

// The letters run on with their position and start again after 26, so bytes that land in the wrong
// place show up, which a single repeated letter would hide.
std::string Letters(std::size_t n, char first) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += static_cast<char>(first + i % 26);
    return s;
}

TEST(OutputTest, TheFileGetsExactlyWhatWasWritten) {
    // Small enough that a few letters pass it. In the case across disk and buffer, 7 + 3 = 10
    // bytes exceed 8, and the patch at 5 must give "abcdeXYZWj".
    const std::size_t buffer = 8;
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"small writes gathered",
         {{Step::Write, 0, "abc"},
          {Step::Write, 0, "defg"},
          {Step::Write, 0, "hi"},
          {Step::Write, 0, "jklmnop"}}},
        {"a write at least the buffer's size goes straight through",
         {{Step::Write, 0, "ab"}, {Step::Write, 0, Letters(20, 'A')}, {Step::Write, 0, "z"}}},
        {"patch inside the buffer", {{Step::Write, 0, "abcdef"}, {Step::Patch, 2, "XY"}}},
        {"patch on disk",
         {{Step::Write, 0, Letters(12, 'a')}, {Step::Write, 0, "123"}, {Step::Patch, 1, "XY"}}},
        {"patch across disk and buffer",
         {{Step::Write, 0, "abcdefg"}, {Step::Write, 0, "hij"}, {Step::Patch, 5, "XYZW"}}},
        {"rewind inside the buffer",
         {{Step::Write, 0, "abcdefg"},
          {Step::Write, 0, "hij"},
          {Step::Rewind, 8, ""},
          {Step::Write, 0, "Q"}}},
        {"rewind into what is on disk",
         {{Step::Write, 0, Letters(10, 'a')},
          {Step::Write, 0, "xyz"},
          {Step::Rewind, 4, ""},
          {Step::Write, 0, "QR"}}},
        {"rewind to nothing, then again",
         {{Step::Write, 0, Letters(30, 'a')}, {Step::Rewind, 0, ""}, {Step::Write, 0, "new"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StringFile file;
        BufferedOutput out(file, buffer);
        // What the file should hold, built by the same steps with no buffer between.
        std::string model;
        for (const Step& s : c.steps) {
            switch (s.kind) {
            case Step::Write:
                out.Write(s.bytes);
                model += s.bytes;
                break;
            case Step::Patch:
                out.Patch(s.at, s.bytes);
                model.replace(s.at, s.bytes.size(), s.bytes);
                break;
            case Step::Rewind:
                out.Rewind(s.at);
                model.resize(s.at);
                break;
            }
            // Checked after every step: the position counts bytes still in the buffer, and a patch
            // leaves it where it was.
            EXPECT_EQ(out.Position(), model.size());
        }
        out.FlushToDisk();
        EXPECT_EQ(file.bytes, model);
        // Writes, patches and rewinds must not flush the file themselves; the one flush is the one
        // asked for above.
        EXPECT_EQ(file.flushes, 1);
        for (std::size_t n : file.appends)
            EXPECT_GT(n, 0u);
    }
}

// A volume of `size` bytes that holds only the file.
class VolumeOf : public VolumeSpace {
public:
    // Holds a reference, so free space falls as the file grows. The file must outlive this object
    // and stay within `size`, or the unsigned subtraction wraps.
    VolumeOf(std::uint64_t size, const StringFile& file) : size_(size), file_(file) {}
    bool FreeBytes(std::uint64_t& freeBytes) override {
        freeBytes = size_ - file_.bytes.size();
        return true;
    }

private:
    std::uint64_t size_;
    const StringFile& file_;
};

TEST(OutputTest, TheSpaceWatchStopsTheAppendBeforeTheFileGrows) {
    StringFile file;
    VolumeOf space(100, file);
    // Of 100 bytes, 40 are the reserve, which leaves 60 for the file.
    SpaceGuard guard(space, 40, NoFileSizeLimit, 1);
    // Bytes pass from the buffer through the watch to the file, so the guard is asked about
    // appends, not about each small write.
    SpaceWatchedFile watched(file, guard);
    BufferedOutput out(watched, 16);
    out.Write(Letters(50, 'a')); // 50 of the 60 bytes above the reserve
    try {
        // 50 + 20 = 70 bytes would leave 30 free, below the 40 reserved. The flush stays inside
        // the try so that a stop raised there counts too.
        out.Write(Letters(20, 'a'));
        out.FlushToDisk();
        FAIL() << "no stop";
    } catch (const SpaceStop& s) {
        EXPECT_EQ(s.stop, SpaceGuard::Reserve);
    }
    // The refused append leaves nothing behind, not even the 10 bytes that would still have
    // fitted.
    EXPECT_EQ(file.bytes.size(), 50u);
}

} // namespace
} // namespace archiver

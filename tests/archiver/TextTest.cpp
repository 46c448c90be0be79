// UTF-8 both ways, as the system converts: pairs joined, lone surrogates and bad bytes replaced.
#include "core/Text.h"

#include <gtest/gtest.h>

namespace archiver {
namespace {

TEST(TextTest, Utf8BothWays) {
    const std::wstring wide = L"relatório ação 名前 \U0001F600";
    const std::string utf8 = "relat\xC3\xB3rio a\xC3\xA7\xC3\xA3o \xE5\x90\x8D\xE5\x89\x8D \xF0\x9F\x98\x80";
    EXPECT_EQ(ToUtf8(wide), utf8);
    EXPECT_EQ(FromUtf8(utf8), wide);
    EXPECT_EQ(FromUtf8("a\xFF" "b\xE5\x90"), L"a\uFFFDb\uFFFD");
    EXPECT_EQ(ToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

TEST(TextTest, PathsAsTheUserKnowsThem) {
    EXPECT_EQ(DisplayPath(L"\\\\?\\C:\\Dados"), L"C:\\Dados");
    EXPECT_EQ(DisplayPath(L"\\\\?\\UNC\\server\\share"), L"\\\\server\\share");
    EXPECT_EQ(DisplayPath(L"C:\\x"), L"C:\\x");
}

} // namespace
} // namespace archiver

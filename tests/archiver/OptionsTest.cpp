#include "core/run/Options.h"

#include <gtest/gtest.h>

using namespace archiver;

namespace {

using Args = std::vector<std::wstring>;

TEST(CommandLine, ReadsTheBackupProgramsArguments) {
    // What CommandLineToArgvW makes of: a -agDD-MMM-YYYY-HH-MM "C:\My Backups\\"  "D:\Meus Dados"
    ParseResult r =
        ParseCommandLine({L"a", L"-agDD-MMM-YYYY-HH-MM", L"C:\\My Backups\\", L"D:\\Meus Dados"});
    ASSERT_TRUE(r.ok) << r.error.size();
    EXPECT_EQ(r.options.command, L"a");
    EXPECT_TRUE(r.options.hasDateFormat);
    EXPECT_EQ(r.options.dateFormat, L"DD-MMM-YYYY-HH-MM");
    EXPECT_FALSE(r.options.quiet);
    EXPECT_EQ(r.options.archive, L"C:\\My Backups\\");
    EXPECT_EQ(r.options.sources, Args{L"D:\\Meus Dados"});
}

TEST(CommandLine, AcceptsSwitchesInAnyCaseAndSeveralSources) {
    ParseResult r = ParseCommandLine({L"A", L"-QUIET", L"-AGYYYY", L"out\\", L"x", L"y\\z"});
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.options.quiet);
    EXPECT_EQ(r.options.dateFormat, L"YYYY"); // the format keeps its own case
    EXPECT_EQ(r.options.sources, (Args{L"x", L"y\\z"}));
}

TEST(CommandLine, DoubleDashEndsSwitches) {
    ParseResult r = ParseCommandLine({L"a", L"-quiet", L"--", L"-odd name", L"-src"});
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.options.hasDateFormat);
    EXPECT_EQ(r.options.archive, L"-odd name");
    EXPECT_EQ(r.options.sources, Args{L"-src"});
}

TEST(CommandLine, RejectsBadCommandLines) {
    const Args cases[] = {
        {},                               // nothing at all
        {L"x", L"out\\", L"src"},         // unknown command
        {L"add", L"out\\", L"src"},       // only "a" is known
        {L"a"},                           // no archive
        {L"a", L"-agYYYY", L"-quiet"},    // switches only
        {L"a", L"out\\"},                 // no source
        {L"a", L"-zz", L"out\\", L"src"}, // unknown switch
        {L"a", L"out\\", L""},            // empty source
        {L"a", L"", L"src"},              // empty archive name
    };
    for (const Args& args : cases) {
        ParseResult r = ParseCommandLine(args);
        EXPECT_FALSE(r.ok) << "args: " << args.size();
        EXPECT_FALSE(r.error.empty());
    }
}

} // namespace

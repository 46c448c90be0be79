// The archiver's command line, once split into arguments by the Windows rules:
//   archiver a [-ag<format>] [-quiet] [--] <archive> <source> [<source>...]
#pragma once

#include <string>
#include <vector>

namespace archiver {

// Process exit codes; tools/archiver/README.md lists them for callers.
enum ExitCode : int {
    ExitOk = 0,
    ExitUsage = 1,         // bad command line: unknown command or switch, no archive, no source
    ExitSourceMissing = 2, // a source folder or file does not exist
    ExitReadFailed = 3,    // nothing at all could be read; no archive is left behind
    ExitWriteFailed = 4,   // the archive could not be written (folder missing, disk full, ...)
    ExitCancelled = 5,     // the user closed the progress window
    ExitInternal = 6,      // out of memory or another unexpected failure
    ExitPartial = 7,       // the archive was made, with files left out that could not be read
};

struct Options {
    std::wstring command;       // "a"
    bool hasDateFormat = false; // -ag given
    std::wstring dateFormat;    // the text after -ag
    bool quiet = false;         // -quiet: no window, messages on stderr
    std::wstring archive;       // the archive argument as given
    std::vector<std::wstring> sources;
};

struct ParseResult {
    bool ok = false;
    Options options;
    std::wstring error; // set when !ok
};

// `args` excludes the program name. Switches start with '-' and stand between the command and the
// archive name; "--" ends them. Without -ag the archive argument is used as the name as it is.
ParseResult ParseCommandLine(const std::vector<std::wstring>& args);

// The help text shown for a bad command line.
std::wstring UsageText();

} // namespace archiver

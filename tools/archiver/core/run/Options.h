// The archiver's command line, once split into arguments by the Windows rules:
//   archiver a [-ag<format>] [-quiet] [--] <archive> <source> [<source>...]
#pragma once

#include "core/Outcome.h"

#include <string>
#include <vector>

namespace archiver {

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

} // namespace archiver

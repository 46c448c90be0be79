/*
 * Turns the argument list into Options in one pass: the command, switches up to the first argument
 * that is not one, the archive, and the rest as sources. The first problem ends parsing with a
 * message and ok still false. Only the command and the switches are compared without regard to
 * ASCII case.
 */
#include "core/run/Options.h"

namespace archiver {

namespace {

std::wstring Lower(std::wstring s) {
    for (wchar_t& c : s)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return s;
}

ParseResult Failed(std::wstring message) {
    ParseResult r;
    r.error = std::move(message);
    return r;
}

} // namespace

ParseResult ParseCommandLine(const std::vector<std::wstring>& args) {
    if (args.empty())
        return Failed(commandLine::NoCommand);
    ParseResult result;
    Options& o = result.options;
    o.command = Lower(args[0]);
    if (o.command != L"a")
        return Failed(commandLine::UnknownCommand(args[0]));

    size_t i = 1;
    for (; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        if (arg == L"--") {
            ++i;
            break;
        }
        // A lone "-" is too short to be a switch, so it is taken as the archive name.
        if (arg.size() < 2 || arg[0] != L'-')
            break;
        std::wstring name = Lower(arg);
        if (name.compare(0, 3, L"-ag") == 0) {
            o.hasDateFormat = true;
            // Cut from the argument as typed, not from its lower-case copy: "-AGYYYY" gives
            // "YYYY", and a bare "-ag" an empty format.
            o.dateFormat = arg.substr(3);
        } else if (name == L"-quiet") {
            o.quiet = true;
        } else {
            return Failed(commandLine::UnknownSwitch(arg));
        }
    }
    if (i >= args.size() || args[i].empty())
        return Failed(commandLine::NoArchive);
    o.archive = args[i++];
    for (; i < args.size(); ++i) {
        if (args[i].empty())
            return Failed(commandLine::EmptySource);
        o.sources.push_back(args[i]);
    }
    if (o.sources.empty())
        return Failed(commandLine::NoSource);
    result.ok = true;
    return result;
}

} // namespace archiver

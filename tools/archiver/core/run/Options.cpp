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
        return Failed(L"no command given");
    ParseResult result;
    Options& o = result.options;
    o.command = Lower(args[0]);
    if (o.command != L"a")
        return Failed(L"unknown command \"" + args[0] + L"\" (the only command is \"a\", add)");

    size_t i = 1;
    for (; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        if (arg == L"--") {
            ++i;
            break;
        }
        if (arg.size() < 2 || arg[0] != L'-')
            break;
        std::wstring name = Lower(arg);
        if (name.compare(0, 3, L"-ag") == 0) {
            o.hasDateFormat = true;
            o.dateFormat = arg.substr(3);
        } else if (name == L"-quiet") {
            o.quiet = true;
        } else {
            return Failed(L"unknown switch \"" + arg + L"\"");
        }
    }
    if (i >= args.size() || args[i].empty())
        return Failed(L"no archive name given");
    o.archive = args[i++];
    for (; i < args.size(); ++i) {
        if (args[i].empty())
            return Failed(L"an empty source name was given");
        o.sources.push_back(args[i]);
    }
    if (o.sources.empty())
        return Failed(L"no folder or file to add was given");
    result.ok = true;
    return result;
}

std::wstring UsageText() {
    return L"usage: archiver a [-ag<format>] [-quiet] [--] <archive> <folder or file>...\n"
           L"  -ag<format>  append the date and time to the archive name: YYYY year, MMM month\n"
           L"               name, MM month (minutes after HH), DD day, HH hour\n"
           L"  -quiet       no window; messages go to stderr\n"
           L"An archive name ending in \\ names the folder; the archive is then named by the "
           L"date.";
}

} // namespace archiver

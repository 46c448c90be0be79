// The Windows rules for splitting a command line's arguments (as CommandLineToArgvW applies them
// after the program name), so that parameter texts can be checked natively.
#pragma once

#include <string>
#include <vector>

namespace testing_argv {

inline std::vector<std::wstring> SplitArguments(const std::wstring& text) {
    std::vector<std::wstring> args;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (true) {
        while (i < n && (text[i] == L' ' || text[i] == L'\t'))
            ++i;
        if (i >= n)
            break;
        std::wstring arg;
        bool quoted = false;
        while (i < n && (quoted || (text[i] != L' ' && text[i] != L'\t'))) {
            std::size_t slashes = 0;
            while (i < n && text[i] == L'\\') {
                ++slashes;
                ++i;
            }
            if (i < n && text[i] == L'"') {
                arg.append(slashes / 2, L'\\');
                if (slashes % 2) {
                    arg += L'"';
                    ++i;
                } else if (quoted && i + 1 < n && text[i + 1] == L'"') {
                    arg += L'"'; // "" inside quotes: a literal quote
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg.append(slashes, L'\\');
                if (i < n && (quoted || (text[i] != L' ' && text[i] != L'\t')))
                    arg += text[i++];
            }
        }
        args.push_back(arg);
    }
    return args;
}

} // namespace testing_argv

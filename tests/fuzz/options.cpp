// The archiver's command line, as another program starts it: arguments (UTF-8 here, split at
// NUL bytes) parsed, the archive's name resolved and dated. Whatever the arguments, the names the
// archiver gives its archive and its temporary file are ones it knows again as its own.
#include "FuzzSupport.h"

#include "core/ArchiveName.h"
#include "core/Text.h"
#include "core/run/Options.h"

using namespace archiver;
using namespace archiver::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::wstring> args;
    std::string arg;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            args.push_back(FromUtf8(arg));
            arg.clear();
        } else {
            arg += static_cast<char>(data[i]);
        }
    }
    ParseResult parsed = ParseCommandLine(args);
    if (!parsed.ok) {
        if (parsed.error.empty())
            Fail("a refused command line without a reason");
        return 0;
    }
    const Options& o = parsed.options;
    const std::wstring format = o.hasDateFormat ? o.dateFormat : L"";
    for (const LocalTime& time :
         {LocalTime{2026, 12, 16, 14, 5, 33}, LocalTime{1980, 1, 1, 0, 0, 0},
          LocalTime{2107, 12, 31, 23, 59, 59}}) {
        ArchiveTarget target;
        std::wstring error;
        if (!ResolveArchiveTarget(o.archive, o.hasDateFormat ? FormatDate(format, time) : L"",
                                  target, error))
            continue;
        for (int n : {1, 2, 10000}) {
            std::wstring name = NumberedArchiveName(target.stem, n);
            if (!IsArchiveNameFor(name, target.prefix, format))
                Fail("the archive named " + ToUtf8(name) + " is not known as one of the series " +
                     ToUtf8(target.prefix) + " " + ToUtf8(format));
        }
        std::wstring temporary = TemporaryName(target.stem, 4242, 3);
        if (!IsTemporaryName(temporary) || TemporaryNameProcess(temporary) != 4242)
            Fail("the temporary file " + ToUtf8(temporary) + " is not known as one");
    }
    return 0;
}

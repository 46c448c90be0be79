// The shipped archiver adds nothing around a run.
#include "windows/TestHooks.h"

namespace archiver {

void BeforeRun(RunSettings&) {}

void AfterRun(const RunResult&, const RunSettings&, const RunCosts&) {}

unsigned OutcomeShownMs() {
    return kOutcomeShownMs;
}

} // namespace archiver

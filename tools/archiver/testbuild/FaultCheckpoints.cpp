// The checkpoints of the test build: each one compares the point with the plan.
#include "testbuild/FaultCheckpoints.h"

namespace archiver {

namespace {

// Holds the one plan that the whole process shares, and applies it whenever a run reports a
// checkpoint. Pass acts on the spot by calling a hook, ending or crashing the process, or
// throwing; FailsAt only answers, leaving the caller to act out the failure. No lock guards the
// plan, so SetFaultPlan must be called before the run's threads start.
testbuild::FaultPlan& Plan() {
    static testbuild::FaultPlan plan;
    return plan;
}

testbuild::Fault KillAt(Checkpoint point) {
    using testbuild::Fault;
    switch (point) {
    case Checkpoint::Listing:
        return Fault::KillListing;
    case Checkpoint::InsideFile:
        return Fault::KillFile;
    case Checkpoint::CentralDirectory:
        return Fault::KillCentral;
    case Checkpoint::BeforeRename:
        return Fault::KillRename;
    default:
        return Fault::None;
    }
}

testbuild::Fault FailureAt(Checkpoint point) {
    using testbuild::Fault;
    switch (point) {
    case Checkpoint::ThreadStart:
        return Fault::ThreadStart;
    case Checkpoint::WorkerMemory:
        return Fault::WorkerMemory;
    case Checkpoint::Deflate:
        return Fault::Deflate;
    case Checkpoint::ClaimTaken:
        return Fault::CopyTaken;
    default:
        return Fault::None;
    }
}

} // namespace

void Pass(Checkpoint point) {
    const testbuild::FaultPlan& plan = Plan();
    if (point == Checkpoint::ChunkRead && plan.chunkRead)
        plan.chunkRead();
    // Runs before the kill and crash tests below, so a run held here meets its planned end only
    // once the hook returns.
    if (point == Checkpoint::InsideFile && plan.insideFile)
        plan.insideFile();
    testbuild::Fault kill = KillAt(point);
    // None has to be ruled out first: an empty plan's fault is None too, and at ChunkRead KillAt
    // also gives None, so equality alone would count as a match.
    if (kill != testbuild::Fault::None && plan.fault == kill && plan.kill)
        plan.kill();
    if (point == Checkpoint::InsideFile && plan.fault == testbuild::Fault::CrashFile && plan.crash)
        plan.crash();
    if (point == Checkpoint::ChunkRead && plan.fault == testbuild::Fault::EscapeRead)
        throw testbuild::Escaped{};
}

bool FailsAt(Checkpoint point) {
    testbuild::Fault failure = FailureAt(point);
    return failure != testbuild::Fault::None && Plan().fault == failure;
}

namespace testbuild {

void SetFaultPlan(FaultPlan plan) {
    Plan() = std::move(plan);
}

// The match is exact, case included: "Kill-File" gives None.
Fault FaultNamed(const std::wstring& name) {
    static const struct {
        const wchar_t* name;
        Fault fault;
    } names[] = {{L"kill-listing", Fault::KillListing}, {L"kill-file", Fault::KillFile},
                 {L"kill-central", Fault::KillCentral}, {L"kill-rename", Fault::KillRename},
                 {L"thread", Fault::ThreadStart},       {L"memory", Fault::WorkerMemory},
                 {L"deflate", Fault::Deflate},          {L"crash-file", Fault::CrashFile},
                 {L"escape-read", Fault::EscapeRead},   {L"copy-taken", Fault::CopyTaken}};
    for (const auto& n : names)
        if (name == n.name)
            return n.fault;
    return Fault::None;
}

} // namespace testbuild

} // namespace archiver

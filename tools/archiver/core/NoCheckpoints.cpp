// The checkpoints of the shipped archiver: none of them does anything.
#include "core/Checkpoint.h"

namespace archiver {

void Pass(Checkpoint) {}

bool FailsAt(Checkpoint) {
    return false;
}

} // namespace archiver

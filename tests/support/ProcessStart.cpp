// Every test program makes the program's process-wide settings before its main, as the
// program's own main does first: a fixture may use SQLite before any test runs.
#include "process/ProcessSettings.h"

namespace {

const bool configured = [] {
    process::configure();
    return true;
}();

} // namespace

// The process-wide settings, in one place; main calls configure() before any thread starts.
#include "process/ProcessSettings.h"

#include "db/EngineLimits.h"

#include <malloc.h>
#include <stdlib.h>

namespace process {

void configure()
{
    // libmdb converts table and column names (and Jet 3 text) into the charset MDBICONV names,
    // and reads Jet 3 text in the code page MDB_JET3_CHARSET names, at each open: the
    // catalogue needs UTF-8 and the file's own code page whatever the environment says. Set
    // here, once: libmdb opens files on several threads, and getenv is not safe beside setenv.
    ::setenv("MDBICONV", "UTF-8", 1);
    ::unsetenv("MDB_JET3_CHARSET");

    // The cards, their order and every result set are large buffers grown and let go: mapped
    // each on its own, they go back to the system when let go and grow without a copy. Left
    // to glibc, its threshold climbs past them after the first is let go, and a million cards
    // then held 30 MB more at their peak than they use. Those under 4 MB stay in the heap,
    // whose pages the next ones reuse without faulting them in again.
    ::mallopt(M_MMAP_THRESHOLD, 4 << 20);

    // Before SQLite's first use: its heap is counted against the engine's ceiling.
    db::limits::installEngineAllocator();
}

} // namespace process

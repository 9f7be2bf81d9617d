// The process-wide settings, made once before any thread starts.
#pragma once

// What the program sets for the whole process: made once, by main (and by each test program
// before its main), before any thread starts, and never changed afterwards.
namespace process {

// libmdb's charset variables, the engine's allocator and the C allocator's threshold (see
// the definition for why each).
void configure();

} // namespace process

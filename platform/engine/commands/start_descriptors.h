// The descriptors the run was started with. A name such as /dev/stdout stands for one of them,
// and only while it is one the caller handed over: a descriptor the run opened itself (a voice
// database that took the place of a closed standard output) is never written to through it.
#pragma once

namespace zelvar::engine {

// Called first thing by vimo: notes which descriptors are open, and holds each of 0 to 2 found
// closed on /dev/null for the rest of the run, so that no file the run opens can take its number
// (and what is written to a closed standard output goes nowhere).
void holdStartDescriptors();

// Whether fd was open when the run started and is open now. Where
// holdStartDescriptors was never called (the writer inside another program), whether it is open.
bool openAtStart(int fd);

} // namespace zelvar::engine

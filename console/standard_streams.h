// The console's standard descriptors: held open from the start, and whether its report reached standard output.
#ifndef TAVIK_CONSOLE_STANDARD_STREAMS_H
#define TAVIK_CONSOLE_STANDARD_STREAMS_H

// Which of descriptors 0, 1 and 2 the console was started with closed.
struct StandardStreams {
    bool closed[3];
};

// Puts the null device, opened for reading only, on each of descriptors 0-2 that is closed, so that
// no file opened later (the driver's among them) becomes standard output or standard error; a write
// to a standard output that was closed then fails, as it would have, and is found at the end.
// Called before anything else opens a file.
StandardStreams holdStandardDescriptors(void);

// The exit status once the report is flushed: exitStatus, or the status for a report not written
// when standard output took anything less than all of it, said in one line on standard error when
// that was open.
int statusAfterReport(int exitStatus, const StandardStreams *streams);

#endif

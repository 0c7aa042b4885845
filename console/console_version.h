// The console's answer to --version, and the driver's lines that --version and --list print.
#ifndef TAVIK_CONSOLE_CONSOLE_VERSION_H
#define TAVIK_CONSOLE_CONSOLE_VERSION_H

#include "driver_identity.h"

// "driver: PATH" and "driver name: NAME" on standard output; "(unknown)" for a path the system
// cannot say, "(none)" for a driver that gives itself no name.
void printDriverLines(const DriverIdentity *identity);

// Prints "tavik_grab VERSION", loads the driver and prints its lines; answers the exit status: 0, or
// 1 when the load failed (the driver's message and the grab's load failure printed instead of the lines).
int runConsoleVersion(void);

#endif

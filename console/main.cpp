// The console tester tavik_grab: one grab from a command prompt, reported field by field.
#include <stdlib.h>

#include "console_grab.h"

// Arguments, the environment and standard input are not read.
int main() {
    const ConsoleHeap standardHeap{calloc, free};
    return runConsoleGrab(&standardHeap);
}

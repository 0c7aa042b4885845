// Says which version runs and which driver it loaded, so that a simulator left in the way shows.
#include "console_version.h"

#include <stdio.h>

#include "grab_sequence.h"
#include "tavik_version.h"

void printDriverLines(const DriverIdentity *identity) {
    printf("driver: %s\n", identity->path[0] != '\0' ? identity->path : "(unknown)");
    printf("driver name: %s\n", identity->name[0] != '\0' ? identity->name : "(none)");
}

int runConsoleVersion(void) {
    // Printed before the load, so that it is there even when the driver fails.
    fputs("tavik_grab " TAVIK_VERSION_TEXT "\n", stdout);
    static DriverIdentity identity;
    if (loadAndIdentifyDriver(printf, &identity) != qerrSuccess) {
        fputs(grabFailureMessage(grabStepLoad), stdout);
        return runEndExitStatus(runEndLoadFailed);
    }
    printDriverLines(&identity);
    return runEndExitStatus(runEndAnswered);
}

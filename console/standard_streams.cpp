// Keeps descriptors 0-2 taken for the console's run, and tells whether the report was written in full.
#include "standard_streams.h"

#include <stdio.h>

#include "run_ends.h"

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#else
#  include <fcntl.h>
#  include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
bool descriptorClosed(int fd) {
    // -2: the process has no console and no handle of that kind.
    intptr_t handle = _get_osfhandle(fd);
    return handle == -1 || handle == -2;
}

void putNullDeviceOn(int fd) {
    int nullDevice = _open("NUL", _O_RDONLY);
    if (nullDevice >= 0 && nullDevice != fd) {
        _dup2(nullDevice, fd);
        _close(nullDevice);
    }
}
#else
bool descriptorClosed(int fd) {
    return fcntl(fd, F_GETFD) == -1;
}

void putNullDeviceOn(int fd) {
    // Opening takes the lowest free descriptor, which is fd itself when the lower ones are open.
    int nullDevice = open("/dev/null", O_RDONLY);
    if (nullDevice >= 0 && nullDevice != fd) {
        dup2(nullDevice, fd);
        close(nullDevice);
    }
}
#endif

}  // namespace

StandardStreams holdStandardDescriptors(void) {
    StandardStreams streams{};
    for (int fd = 0; fd < 3; ++fd) {
        streams.closed[fd] = descriptorClosed(fd);
    }
    for (int fd = 0; fd < 3; ++fd) {
        if (streams.closed[fd]) {
            putNullDeviceOn(fd);
        }
    }
    return streams;
}

int statusAfterReport(int exitStatus, const StandardStreams *streams) {
    bool flushed = fflush(stdout) == 0;
    if (flushed && !ferror(stdout)) {
        return exitStatus;
    }
    if (!streams->closed[2]) {
        fputs(runEndRow(runEndReportNotWritten)->text, stderr);
    }
    return runEndExitStatus(runEndReportNotWritten);
}

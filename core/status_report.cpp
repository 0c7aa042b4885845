// The status reporter: the driver's message for each status code, printed through a message sink.
#include "status_report.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace {

// Codes 9 and 10 have no name of their own and are reported like codes outside the table.
const char *const statusMessages[33] = {
    nullptr,
    "QCam_Err: qerrNotSupported\n",
    "QCam_Err: qerrInvalidValue\n",
    "QCam_Err: qerrBadSettings\n",
    "QCam_Err: qerrNoUserDriver\n",
    "QCam_Err: qerrNoFirewireDriver\n",
    "QCam_Err: qerrDriverConnection\n",
    "QCam_Err: qerrDriverAlreadyLoaded\n",
    "QCam_Err: qerrDriverNotLoaded\n",
    nullptr,
    nullptr,
    "QCam_Err: qerrInvalidCameraId\n",
    "QCam_Err: qerrNoMoreConnections\n",
    "QCam_Err: qerrHardwareFault\n",
    "QCam_Err: qerrFirewireFault\n",
    "QCam_Err: qerrCameraFault\n",
    "QCam_Err: qerrDriverFault\n",
    "QCam_Err: qerrInvalidFrameIndex\n",
    "QCam_Err: qerrBufferTooSmall\n",
    "QCam_Err: qerrOutOfMemory\n",
    "QCam_Err: qerrOutOfSharedMemory\n",
    "QCam_Err: qerrBusy\n",
    "QCam_Err: qerrQueueFull\n",
    "QCam_Err: qerrCancelled\n",
    "QCam_Err: qerrNotStreaming\n",
    "QCam_Err: qerrLostSync\n",
    "QCam_Err: qerrBlackFill\n",
    "QCam_Err: qerrFirewireOverflow\n",
    "QCam_Err: qerrUnplugged\n",
    "QCam_Err: qerrAccessDenied\n",
    "QCam_Err: qerrStreamFault\n",
    "QCam_Err: qerrQCamUpdateNeeded\n",
    "QCam_Err: qerrRoiTooSmall\n",
};

constexpr char unrecognizedStatus[] = "QCam_Err: Unrecognized QCam_Err value - %d\n";

}  // namespace

int reportCameraStatus(MessageSink sink, QCam_Err status) {
    if (status == qerrSuccess) {
        return 0;
    }
    // The range test comes before the table is indexed. Code 40, a negative code and the empty
    // entries 9 and 10 all leave message null and take the fallback line, which shows the number
    // itself.
    const char *message = (status > 0 && status < 33) ? statusMessages[status] : nullptr;
    if (message != nullptr) {
        sink("%s", message);
    } else {
        sink(unrecognizedStatus, static_cast<int>(status));
    }
    return 1;
}

// Measures the lines without printing any. The result leaves out the terminator, so a buffer for
// the line needs one byte more.
size_t longestStatusReport(void) {
    int widest = snprintf(nullptr, 0, unrecognizedStatus, static_cast<int>(INT32_MIN));
    size_t longest = widest > 0 ? static_cast<size_t>(widest) : 0;
    for (const char *message : statusMessages) {
        if (message != nullptr && strlen(message) > longest) {
            longest = strlen(message);
        }
    }
    return longest;
}

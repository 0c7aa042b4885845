// Turns a driver status code into its one line of text on a message sink.
#ifndef TAVIK_CORE_STATUS_REPORT_H
#define TAVIK_CORE_STATUS_REPORT_H

#include <stddef.h>

#include "message_sink.h"
#include "qcam_driver.h"

// Prints nothing and answers 0 for success; prints one message and answers 1 for any other code.
int reportCameraStatus(MessageSink sink, QCam_Err status);

// The longest line reportCameraStatus prints for any status, its line end included.
size_t longestStatusReport(void);

#endif

// How both drivers' tests ask a driver's feature functions: buffers of junk, the answers kept, a table read back.
#ifndef TAVIK_TESTS_FEATURE_ANSWERS_H
#define TAVIK_TESTS_FEATURE_ANSWERS_H

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "driver_extensions.h"
#include "qcam_driver.h"

namespace feature_answers {

struct Answer {
    QCam_Err status;
    std::string value;
    std::string message;
};

// Every buffer starts as junk, so that one the driver leaves unterminated shows.
inline Answer getOf(TavikDriverGetFeature get, QCam_Handle handle, const char *name, uint32_t valueSize = 64) {
    char value[64];
    char message[256];
    memset(value, 'z', sizeof value);
    memset(message, 'z', sizeof message);
    value[sizeof value - 1] = message[sizeof message - 1] = '\0';
    QCam_Err status = get(handle, name, value, valueSize, message, sizeof message);
    return Answer{status, value, message};
}

inline Answer executeOf(TavikDriverExecuteFeature execute, QCam_Handle handle, const char *name,
                        uint32_t messageSize = 256) {
    char message[256];
    memset(message, 'z', sizeof message);
    message[sizeof message - 1] = '\0';
    return Answer{execute(handle, name, message, messageSize), "", message};
}

// "" when the settings were applied without a word; else the status and the driver's words.
inline std::string applied(TavikDriverApplySettings apply, QCam_Handle handle, const char *settings) {
    char message[256] = "";
    QCam_Err status = apply(handle, settings, message, sizeof message);
    return status == 0 && message[0] == '\0' ? "" : std::to_string(status) + " " + message;
}

struct ReadBackCase {
    const char *setting;  // null: as the camera starts
    const char *name;
    const char *value;
};

// Each case's feature reads back in the form its setting takes, and the text read, set again, reads
// back the same.
inline void expectReadsBack(TavikDriverApplySettings apply, TavikDriverGetFeature get, QCam_Handle handle,
                            const std::vector<ReadBackCase> &cases) {
    for (const ReadBackCase &c : cases) {
        SCOPED_TRACE(c.setting != nullptr ? c.setting : c.name);
        if (c.setting != nullptr) {
            ASSERT_EQ(applied(apply, handle, c.setting), "");
        }
        Answer read = getOf(get, handle, c.name);
        EXPECT_EQ((std::vector<std::string>{std::to_string(read.status), read.value, read.message}),
                  (std::vector<std::string>{"0", c.value, ""}));
        if (c.setting != nullptr) {
            ASSERT_EQ(applied(apply, handle, (std::string(c.name) + "=" + read.value).c_str()), "");
            EXPECT_EQ(getOf(get, handle, c.name).value, c.value);
        }
    }
}

}  // namespace feature_answers

#endif

// The console's report of one frame record as the tests expect it, written out field by field.
#ifndef TAVIK_TESTS_CONSOLE_REPORT_H
#define TAVIK_TESTS_CONSOLE_REPORT_H

#include <string>

#include "frame_stamp.h"

// The values as the report should print them, in its order: a test writes them out, signedness
// included, rather than taking them from the record, so that a field printed wrong is caught.
struct ReportedFrame {
    long long bufferSize;
    long long format;
    long long width;
    long long height;
    long long size;
    long long bits;
    long long frameNumber;
    long long bayerPattern;
    long long errorCode;
    long long timeStamp;
};

// A record the driver never filled: the console starts from a zeroed one.
inline ReportedFrame untouchedFrame(long long bufferSize) {
    return ReportedFrame{bufferSize, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

// pointer: the buffer's address as printed after "@", or the mask a test puts in its place; stamp: a
// frame of a stream, whose three fields follow the record's.
inline std::string expectedConsoleReport(const ReportedFrame &frame, const std::string &pointer = "<pointer>",
                                         const FrameStamp *stamp = nullptr) {
    auto line = [](const char *field, long long value, const char *unit) {
        return std::string(" origFrame.") + field + ": " + std::to_string(value) + unit + "\n";
    };
    return "tavikmex_grab -\n origFrame.pBuffer: @" + pointer + "\n" + line("bufferSize", frame.bufferSize, " [bytes]") +
           line("format", frame.format, "") + line("width", frame.width, " [pixels]") +
           line("height", frame.height, " [pixels]") + line("size", frame.size, " [pixels]") +
           line("bits", frame.bits, " [bits/pixel]") + line("frameNumber", frame.frameNumber, "") +
           line("bayerPattern", frame.bayerPattern, "") + line("errorCode", frame.errorCode, "") +
           line("timeStamp", frame.timeStamp, "") +
           (stamp == nullptr ? std::string()
                             : " stream.frameId: " + std::to_string(stamp->frameId) + "\n stream.timeStampNs: " +
                                   std::to_string(stamp->timeStampNs) + " [ns]\n stream.lostBefore: " +
                                   std::to_string(stamp->lostBefore) + " [frames]\n") +
           "\n";
}

#endif

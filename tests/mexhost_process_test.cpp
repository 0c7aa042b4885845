// A built plug-in, loaded by path into the stand-in host program and called as a host would: the
// frame byte for byte, the class by depth, the failures with their identifiers, the second output,
// the host running out of memory, and nothing of the host's memory left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>

#include "run_process.h"

#ifndef TAVIK_MEXHOST_COMMAND
#error "TAVIK_MEXHOST_COMMAND is the host program and the plug-in it loads"
#endif

namespace {

// Another build (the 32-bit Windows one, under wine) is named by TAVIK_MEXHOST_COMMAND in the
// environment, and TAVIK_TEST_CRLF=1 accepts a Windows console's line ends.
std::vector<std::string> hostCommand() {
    const char *command = getenv("TAVIK_MEXHOST_COMMAND");
    std::istringstream words(command ? command : TAVIK_MEXHOST_COMMAND);
    std::vector<std::string> arguments;
    for (std::string word; words >> word;) {
        arguments.push_back(word);
    }
    return arguments;
}

std::string callPlugin(const char *settings, int *exitStatus, const std::vector<std::string> &hostOptions = {}) {
    std::vector<std::string> command = hostCommand();
    command.insert(command.begin() + 1, hostOptions.begin(), hostOptions.end());
    ProcessResult result = runProcess(command, {{"QCAM_SIM", settings}});
    *exitStatus = result.exitStatus;
    EXPECT_EQ(result.standardError, "") << settings;
    const char *crlf = getenv("TAVIK_TEST_CRLF");
    if (crlf != nullptr && std::string(crlf) == "1") {
        return std::regex_replace(result.standardOutput, std::regex("\r\n"), "\n");
    }
    return result.standardOutput;
}

// FNV-1a over bytes 0, 1, ..., count - 1: what the index pattern puts in a frame.
std::string indexChecksum(unsigned count) {
    uint32_t hash = 2166136261u;
    for (unsigned k = 0; k < count; ++k) {
        hash = (hash ^ static_cast<uint8_t>(k)) * 16777619u;
    }
    char text[16];
    snprintf(text, sizeof text, "%08x", hash);
    return text;
}

// The same over FRAMES frames of COUNT bytes each, every frame the index pattern.
std::string seriesChecksum(unsigned count, unsigned frames) {
    uint32_t hash = 2166136261u;
    for (unsigned frame = 0; frame < frames; ++frame) {
        for (unsigned k = 0; k < count; ++k) {
            hash = (hash ^ static_cast<uint8_t>(k)) * 16777619u;
        }
    }
    char text[16];
    snprintf(text, sizeof text, "%08x", hash);
    return text;
}

const std::string hostMemory = "host memory: 0 blocks allocated, 0 released, 0 stray releases, 0 left, 0 stray matrices\n";
const std::string unloaded = "unload: exit function ran\n";
const std::string listing =
    "tavik_grab\nFound 1 cameras.\nFound camera (0)\n cameraId: 1\n cameraType: 12\n uniqueId: 170000\n isOpen: 0\n\n";

TEST(MexHostProcess, PluginCallsAsTheHostSeesThem) {
    struct Case {
        const char *settings;
        std::string output;
    } cases[] = {
        {"width=4;height=3;bits=8;pattern=index",
         listing + "output: class 8, 4 x 3, 12 bytes, checksum " + indexChecksum(12) + "\n" + hostMemory + unloaded},
        {"width=4;height=3;bits=12;pattern=index",
         listing + "output: class 10, 4 x 3, 24 bytes, checksum " + indexChecksum(24) + "\n" + hostMemory + unloaded},
        // 32 MiB: a buffer mapped from the system rather than taken from the heap.
        {"width=4096;height=4096;bits=16;pattern=index",
         listing + "output: class 10, 4096 x 4096, 33554432 bytes, checksum " + indexChecksum(33554432) + "\n" +
             hostMemory + unloaded},
        {"width=4;height=3;bits=65;pattern=index",
         listing + "tavik_grab: Unsupported bit depth: 65\noutput: class 12, 0 x 0, 0 bytes, checksum 811c9dc5\n" +
             hostMemory + unloaded},
        {"fail=open:13",
         listing + "QCam_Err: qerrHardwareFault\nerror: tavik_grab: Failed to open camera.\n"
                   "identifier: tavik_grab:openFailed\n" + hostMemory + unloaded},
        {"cameras=0",
         "tavik_grab\nFound 0 cameras.\nerror: tavik_grab: No camera found.\nidentifier: tavik_grab:noCamera\n" +
             hostMemory + unloaded},
    };
    for (const Case &c : cases) {
        int exitStatus = -1;
        EXPECT_EQ(callPlugin(c.settings, &exitStatus), c.output) << c.settings;
        EXPECT_EQ(exitStatus, 0) << c.settings;
    }
}

// A series of 3 frames of 32 MiB: one mapped buffer, each frame's pages given back once copied out,
// one W-by-H-by-3 array of the three frames, nothing of the host's left behind.
TEST(MexHostProcess, SeriesInOneMappedBufferAndOneArray) {
    int exitStatus = -1;
    std::string output = callPlugin("width=4096;height=4096;bits=16;pattern=index", &exitStatus, {"--frames=3"});
    EXPECT_EQ(output, listing + "output: class 10, 4096 x 4096 x 3, 100663296 bytes, checksum " +
                          seriesChecksum(33554432, 3) + "\n" + hostMemory + unloaded);
    EXPECT_EQ(exitStatus, 0);
}

// Two outputs asked for: the matrix, then the struct of the frame record with the grab's statuses.
TEST(MexHostProcess, TwoOutputsGiveTheFrameRecord) {
    int exitStatus = -1;
    std::string output = callPlugin("width=4;height=3;bits=12;pattern=index;fail=close:13", &exitStatus, {"--two-outputs"});
    EXPECT_EQ(output, listing + "QCam_Err: qerrHardwareFault\ntavik_grab: Failed to close camera.\n" +
                          "output: class 10, 4 x 3, 24 bytes, checksum " + indexChecksum(24) + "\n" +
                          "output: struct bufferSize 24 format 3 width 4 height 3 size 12 bits 12 frameNumber 1"
                          " bayerPattern 0 errorCode 0 timeStamp 50 cameraId 1 uniqueId 170000 grabStatus 0"
                          " closeStatus 13 frameId 0u64 timeStampNs 0u64 lostBefore 0u64\n" +
                          hostMemory + unloaded);
    EXPECT_EQ(exitStatus, 0);
}

// The host ends the first call at its first allocation: the text of the grab's printing, held until
// the close and lost with the call. The camera was closed before, so the second call in the same
// process opens it and grabs, and the unload frees what the first left.
TEST(MexHostProcess, HostOutOfMemoryLeavesTheCameraFree) {
    int exitStatus = -1;
    std::string output = callPlugin("width=4;height=3;bits=8;pattern=index", &exitStatus, {"--run-out-of-memory"});
    std::string loaded = "tavik_grab\nQCamDriver already loaded...\n" + listing.substr(strlen("tavik_grab\n"));
    std::string printFailed = "error: failed to allocate " + std::to_string(listing.size() + 1) + " bytes of memory\n";
    EXPECT_EQ(output, printFailed + hostMemory + "--\n" + loaded +
                          "output: class 8, 4 x 3, 12 bytes, checksum " + indexChecksum(12) + "\n" + hostMemory +
                          unloaded);
    EXPECT_EQ(exitStatus, 0);
}

// A second call for a frame like the first: the driver writes it into the matrix made before the
// grab, and the caller gets the same bytes, in a host with or without uninitialised matrices.
TEST(MexHostProcess, SecondCallOfTheSameFrameGivesTheSameBytes) {
    int exitStatus = -1;
    std::string output = callPlugin("width=4;height=3;bits=12;pattern=index", &exitStatus, {"--twice"});
    std::string loaded = "tavik_grab\nQCamDriver already loaded...\n" + listing.substr(strlen("tavik_grab\n"));
    std::string frame = "output: class 10, 4 x 3, 24 bytes, checksum " + indexChecksum(24) + "\n" + hostMemory;
    EXPECT_EQ(output, listing + frame + "--\n" + loaded + frame + unloaded);
    EXPECT_EQ(exitStatus, 0);
}

// Where the host has mxCreateUninitNumericMatrix the plug-in finds it, for the output and for the
// matrix prepared for the next call; in a host without it (TAVIK_MEXHOST_WITHOUT_UNINIT=1) the
// plug-in still loads, and takes zeroed matrices instead.
TEST(MexHostProcess, UninitialisedMatricesWhereTheHostHasThem) {
    const char *without = getenv("TAVIK_MEXHOST_WITHOUT_UNINIT");
    std::string kinds = without != nullptr && std::string(without) == "1"
                            ? "numeric matrices: 0 uninitialised, 1 zeroed\n"
                            : "numeric matrices: 1 uninitialised, 0 zeroed\n";
    int exitStatus = -1;
    std::string output =
        callPlugin("width=4;height=3;bits=12;pattern=index", &exitStatus, {"--twice", "--matrix-kinds"});
    std::string loaded = "tavik_grab\nQCamDriver already loaded...\n" + listing.substr(strlen("tavik_grab\n"));
    std::string frame = "output: class 10, 4 x 3, 24 bytes, checksum " + indexChecksum(24) + "\n" + hostMemory + kinds;
    EXPECT_EQ(output, listing + frame + "--\n" + loaded + frame + unloaded);
    EXPECT_EQ(exitStatus, 0);
}

}  // namespace

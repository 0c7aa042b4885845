// The plug-in's inputs in the stand-in host: refusals before any driver call, a series in one buffer
// and one array (copy-free once its geometry is known), frames that differ or fail, the image layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "counting_pixel_memory.h"
#include "gateway_fixture.h"
#include "scripted_driver.h"
#include "stand_in_host.h"
#include "tavik_version.h"

namespace {

// An input as a script writes it: a name, a number or a truth value; or a char matrix of rows,
// its characters column by column, as ["Cmr"; "aea"] or ["image" char(0) "junk"] make it.
struct Input {
    enum Kind { text, number, truth, charMatrix } kind;
    const char *name;
    double value;
    size_t rows = 1;
    size_t columns = 0;
};
Input name(const char *text) {
    return Input{Input::text, text, 0};
}
Input number(double value) {
    return Input{Input::number, nullptr, value};
}
Input truth(bool value) {
    return Input{Input::truth, nullptr, value ? 1.0 : 0.0};
}
template <size_t size>
Input chars(size_t rows, const char (&columnMajor)[size]) {
    return Input{Input::charMatrix, columnMajor, 0, rows, (size - 1) / rows};
}

class SeriesGatewayTest : public GatewayFixture {
protected:

    // Frames of width x height at bits, byte k of each frame holding k + 16 x (frame number - 1),
    // the frame number counted over the test's grabs from 1. The width of grab k is widths[k] where given.
    void driverWrites(int32_t width, int32_t height, uint16_t bits, uint32_t imageSize,
                      std::vector<int32_t> widths = {}) {
        driverScript.imageSize = imageSize;
        driverScript.onGrab = [this, width, height, bits, widths](CameraFrame *frame) {
            size_t grab = grabs++;
            frame->width = grab < widths.size() ? widths[grab] : width;
            frame->height = height;
            frame->bits = bits;
            frame->frameNumber = static_cast<uint16_t>(grab + 1);
            unsigned char *bytes = static_cast<unsigned char *>(frame->pBuffer);
            for (uint32_t k = 0; k < frame->bufferSize; ++k) {
                bytes[k] = static_cast<unsigned char>(k + 16 * grab);
            }
        };
    }

    bool call(std::vector<Input> given, int outputCount = 1) {
        std::vector<mxArray *> inputs;
        for (const Input &input : given) {
            inputs.push_back(input.kind == Input::text         ? standInCreateString(input.name)
                             : input.kind == Input::charMatrix ? standInCreateCharMatrix(input.rows, input.columns,
                                                                                         input.name)
                             : input.kind == Input::number     ? standInCreateDouble(input.value)
                                                               : standInCreateLogical(input.value != 0));
        }
        bool returned = standInCallGateway(mexFunction, outputCount, outputs, static_cast<int>(inputs.size()),
                                           const_cast<const mxArray **>(inputs.data())) != 0;
        for (mxArray *input : inputs) {
            standInDestroyMatrix(input);
        }
        return returned;
    }
    std::string printed() { return record().printed; }
    double infoField(size_t frame, int field) { return standInScalarValue(standInStructElementField(outputs[1], frame, field)); }

    size_t grabs = 0;
};

enum { widthField = 2, frameNumberField = 6, grabStatusField = 12, frameIdField = 14, lostBeforeField = 16 };

// Each refused input: the one-line message that names it, before the driver is loaded or anything is
// allocated, with no output and nothing printed.
struct Refusal {
    const char *name;
    std::vector<Input> inputs;
    const char *message;
};

void PrintTo(const Refusal &refusal, std::ostream *out) {
    *out << refusal.name;
}

class RefusalTest : public SeriesGatewayTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, RaisesBadArgumentBeforeTheDriver) {
    const Refusal &refusal = GetParam();
    EXPECT_FALSE(call(refusal.inputs, 2));
    EXPECT_TRUE(driverRecord.calls.empty());
    EXPECT_EQ(hostCalls(), "E");
    EXPECT_EQ(pixelMemoryCount.allocations, 0);
    EXPECT_EQ(printed(), "");
    EXPECT_STREQ(record().errorIdentifier, "tavik_grab:badArgument");
    EXPECT_EQ(std::string(record().errorText), std::string("tavik_grab: ") + refusal.message + "\n");
    EXPECT_EQ(outputs[0], untouched);
}

// Every name the plug-in takes, as a refusal lists them: the grab's, the session's, then 'Version'.
#define ACCEPTED_NAMES                                                                                              \
    "'Camera', 'UniqueId', 'Frames', 'Settings', 'List', 'Layout', 'Quiet', 'Stream', 'Open', 'Session', 'Start', " \
    "'Ring', 'Peek', 'GetData', 'Stop', 'Get', 'Set', 'Features', 'Trigger', 'Close', 'Version'"
const char cameraForms[] = "'Camera' takes a whole number K from 1 to 2147483647: the K-th camera of the list.";
const char frameForms[] = "'Frames' takes a whole number from 1 to 2147483647.";
const Refusal refusals[] = {
    {"UnknownName", {name("Exposure"), number(1)},
     "Unknown argument name 'Exposure'; the names are " ACCEPTED_NAMES "."},
    {"NotAName", {number(2)},
     "Argument 1 is not a name; the names are " ACCEPTED_NAMES "."},
    {"MissingValue", {name("Frames"), number(2), name("camera")}, "'Camera' needs a value after it."},
    {"CameraZero", {name("Camera"), number(0)}, cameraForms},
    {"CameraFraction", {name("Camera"), number(1.5)}, cameraForms},
    {"CameraNotANumber", {name("Camera"), number(NAN)}, cameraForms},
    {"CameraAsText", {name("Camera"), name("2")}, cameraForms},
    {"CameraAsTruth", {name("Camera"), truth(true)}, cameraForms},
    {"FramesZero", {name("Frames"), number(0)}, frameForms},
    {"FramesAboveTheLimit", {name("Frames"), number(2147483648.0)}, frameForms},
    {"FramesInfinite", {name("Frames"), number(INFINITY)}, frameForms},
    {"UniqueIdFraction", {name("UniqueId"), number(0.5)}, "'UniqueId' takes a whole number: the uniqueId of a listed camera."},
    {"CameraAndUniqueId", {name("UniqueId"), number(5), name("Camera"), number(1)},
     "'Camera' and 'UniqueId' each choose the camera: give one of them."},
    {"UnknownLayout", {name("Layout"), name("sideways")},
     "'Layout' takes 'image' (H-by-W, unsigned) or 'matrix' (the default)."},
    {"QuietTwo", {name("Quiet"), number(2)}, "'Quiet' takes true or false."},
    {"StreamAsText", {name("Stream"), name("no")}, "'Stream' takes true or false."},
    {"StreamWithList", {name("List"), name("Stream"), truth(false)}, "'List' grabs no frame: give 'Stream' without 'List'."},
    {"SettingsNotPairs", {name("Settings"), name("GainRaw=1 Gain")}, "'Settings': setting 'Gain' is not NAME=VALUE."},
    {"SettingsNumber", {name("Settings"), number(1)},
     "'Settings' takes a struct of feature names and values, struct('ExposureTime', 5000), or a text "
     "'ExposureTime=5000 Gain=2'."},
    // Read column by column, the two rows would spell a name; what follows a NUL would go unread.
    {"NameOfTwoRows", {chars(2, "Camera"), number(1)},
     "Argument 1 is not a name: it has more than one row; the names are " ACCEPTED_NAMES "."},
    {"NameWithANul", {name("Frames"), number(2), chars(1, "Quiet\0junk"), truth(true)},
     "Argument 3 is not a name: it holds a NUL character; the names are " ACCEPTED_NAMES "."},
    {"LayoutOfTwoRows", {name("Layout"), chars(2, "matrix")},
     "'Layout' takes 'image' (H-by-W, unsigned) or 'matrix' (the default)."},
    {"LayoutWithANul", {name("Layout"), chars(1, "image\0junk")},
     "'Layout' takes 'image' (H-by-W, unsigned) or 'matrix' (the default)."},
    {"VersionWithMore", {name("Version"), name("Quiet"), truth(true)},
     "'Version' stands alone: info = tavikmex_grab('Version')."},
    {"VersionWithSettings", {name("Settings"), name("Gain=2"), name("Version")},
     "'Version' stands alone: info = tavikmex_grab('Version')."},
    // A list opens no camera: its settings would go unapplied, and the caller would not know.
    {"ListWithSettings", {name("List"), name("Settings"), name("Gain=2")},
     "'List' opens no camera: give 'Settings' without 'List'."},
    {"SettingsWithList", {name("Settings"), name(""), name("list")},
     "'List' opens no camera: give 'Settings' without 'List'."},
    {"FramesWithList", {name("List"), name("Frames"), number(2)}, "'List' grabs no frame: give 'Frames' without 'List'."},
    {"SettingsSeparatedBySemicolons", {name("Settings"), name("Gain=2;ExposureTime=5000")},
     "'Settings': the value of setting 'Gain' goes on with ';ExposureTime=5000': settings are separated by spaces, "
     "not ';'."},
    // The settings' text under the same rules as a name: read column by column, or cut at the NUL, it
    // would set what nobody wrote.
    {"SettingsOfTwoRows", {name("Settings"), chars(2, "GGaaiinn==22")},
     "'Settings': the settings text has more than one row."},
    {"SettingsWithANul", {name("Settings"), chars(1, "Gain=2\0 GainRaw=1")},
     "'Settings': the settings text holds a NUL character."},
};

INSTANTIATE_TEST_SUITE_P(EachForm, RefusalTest, ::testing::ValuesIn(refusals),
                         [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

// Settings read from a struct with the host's readers alone, then refused after the load by a driver
// without TavikDriver_ApplySettings (this program's scripted driver has none): nothing opened or
// allocated, no output, the error tavik_grab:settingsNotSupported.
TEST_F(SeriesGatewayTest, SettingsOfADriverWithoutTheFunctionRefusedBeforeTheOpen) {
    const char *fields[] = {"ExposureTimeAbs", "PixelFormat"};
    mxArray *values[] = {standInCreateDouble(5000), standInCreateString("Mono16")};
    mxArray *settings = standInCreateStruct(2, fields, values);
    mxArray *settingsName = standInCreateString("Settings");
    const mxArray *inputs[] = {settingsName, settings};
    EXPECT_FALSE(standInCallGateway(mexFunction, 1, outputs, 2, inputs) != 0);
    standInDestroyMatrix(settings);
    standInDestroyMatrix(settingsName);
    EXPECT_EQ(driverRecord.calls, (std::vector<std::string>{"load"}));
    EXPECT_EQ(pixelMemoryCount.allocations, 0);
    EXPECT_STREQ(record().errorIdentifier, "tavik_grab:settingsNotSupported");
    EXPECT_STREQ(record().errorText,
                 "tavik_grab: The camera driver cannot apply settings: it has no TavikDriver_ApplySettings.\n");
    EXPECT_EQ(outputs[0], untouched);
}

// A series: one buffer for every frame, each grab into its own part, one open and one close, and one
// W-by-H-by-n array made after the close.
TEST_F(SeriesGatewayTest, SeriesIsOneBufferOneArrayAndOneOpen) {
    driverWrites(4, 3, 8, 12);
    ASSERT_TRUE(call({name("frames"), number(3)}, 2));
    EXPECT_EQ(driverRecord.calls,
              (std::vector<std::string>{"load", "list", "open", "info", "grab", "grab", "grab", "close"}));
    EXPECT_EQ(pixelMemoryCount.allocations, 1);
    EXPECT_EQ(pixelMemoryCount.lastBytes, 36u);
    EXPECT_EQ(pixelMemoryCount.live, 0);
    ASSERT_EQ(driverRecord.buffersAtGrab.size(), 3u);
    for (size_t k = 1; k < 3; ++k) {
        EXPECT_EQ(static_cast<const unsigned char *>(driverRecord.buffersAtGrab[k]) -
                      static_cast<const unsigned char *>(driverRecord.buffersAtGrab[0]),
                  static_cast<long>(12 * k));
    }
    EXPECT_EQ(hostCalls().substr(0, 2), "NG");  // the array, then the struct of three records
    EXPECT_EQ(standInMatrixClass(outputs[0]), mxINT8_CLASS);
    EXPECT_EQ(standInMatrixRows(outputs[0]), 4u);
    EXPECT_EQ(standInMatrixColumns(outputs[0]), 3u);
    EXPECT_EQ(standInMatrixPages(outputs[0]), 3u);
    const unsigned char *data = standInMatrixData(outputs[0]);
    for (unsigned k = 0; k < 36; ++k) {
        EXPECT_EQ(data[k], k % 12 + 16 * (k / 12)) << k;
    }
    ASSERT_EQ(standInMatrixColumns(outputs[1]), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(infoField(k, frameNumberField), static_cast<double>(k + 1));
        // The stream's three, uint64 scalars: 0 from a driver of the six operations.
        for (int field = frameIdField; field <= lostBeforeField; ++field) {
            const mxArray *value = standInStructElementField(outputs[1], k, field);
            ASSERT_EQ(standInMatrixClass(value), mxUINT64_CLASS);
            uint64_t number = 1;
            memcpy(&number, standInMatrixData(value), sizeof number);
            EXPECT_EQ(number, 0u) << k << ", " << field;
        }
    }
    EXPECT_EQ(record().strayMatrices, 0);
    EXPECT_EQ(record().allocations, 0);
}

// A series of a frame geometry already returned, alone or in a series of any length, is grabbed
// straight into an array made before the camera opened: no buffer of ours, no copy. So is one frame
// after a series.
TEST_F(SeriesGatewayTest, SeriesOfAKnownGeometryNeedsNoCopy) {
    driverWrites(4, 3, 8, 12);
    ASSERT_TRUE(call({}));
    destroyOutputs();
    struct Step {
        double frames;
        size_t firstGrab;
    } steps[] = {{3, 1}, {2, 4}, {1, 6}};
    for (const Step &step : steps) {
        SCOPED_TRACE(std::to_string(step.frames) + " frames");
        countPixelMemory();
        ASSERT_TRUE(call({name("Frames"), number(step.frames)}));
        EXPECT_EQ(hostCalls(), "NG");
        EXPECT_EQ(pixelMemoryCount.allocations, 0);
        EXPECT_EQ(standInMatrixPages(outputs[0]), static_cast<size_t>(step.frames));
        const unsigned char *data = standInMatrixData(outputs[0]);
        EXPECT_EQ(driverRecord.buffersAtGrab[step.firstGrab], static_cast<const void *>(data));
        for (unsigned k = 0; k < 12 * step.frames; ++k) {
            EXPECT_EQ(data[k], static_cast<unsigned char>(k % 12 + 16 * (step.firstGrab + k / 12))) << k;
        }
        EXPECT_EQ(record().strayMatrices, 0);
        destroyOutputs();
    }
}

// A series in a mapped buffer (from 32 MiB up) gives back each frame's part once it is copied out, so
// that the copy holds the output and one frame more; what it gave back is never read again.
TEST_F(SeriesGatewayTest, MappedSeriesGivesBackEachFrameOnceCopied) {
    const uint32_t frameBytes = 12u << 20;  // 2048 x 3072 at 16 bits
    driverWrites(2048, 3072, 16, frameBytes);
    ASSERT_TRUE(call({name("Frames"), number(3), name("Quiet"), truth(true)}));
    EXPECT_EQ(pixelMemoryCount.mappings, 1);
    EXPECT_EQ(pixelMemoryCount.releasedBelow, 2 * size_t{frameBytes});
    EXPECT_EQ(pixelMemoryCount.live, 0);
    const unsigned char *data = standInMatrixData(outputs[0]);
    for (size_t frame = 0; frame < 3; ++frame) {
        for (size_t k : {size_t{0}, size_t{4095}, size_t{frameBytes} - 1}) {
            EXPECT_EQ(data[frame * frameBytes + k], static_cast<unsigned char>(k + 16 * frame)) << frame << ", " << k;
        }
    }
}

// A frame of another width keeps its slice zero and is named; a failed grab keeps its slice zero and
// its own status, without the line (its failure is printed already). The geometry is the first good frame's.
TEST_F(SeriesGatewayTest, FramesThatDifferOrFailLeaveTheirSliceZero) {
    driverWrites(4, 3, 8, 12, {0, 4, 3, 4});
    driverScript.grabStatusSeries = {15, 0, 0, 0};
    ASSERT_TRUE(call({name("Frames"), number(4)}, 2));
    EXPECT_NE(printed().find("tavik_grab: Failed to grab frame.\n"), std::string::npos) << printed();
    EXPECT_NE(printed().find("tavik_grab: Frame 3 differs from the first.\n"), std::string::npos) << printed();
    EXPECT_EQ(printed().find("Frame 1 differs"), std::string::npos) << printed();
    EXPECT_EQ(standInMatrixRows(outputs[0]), 4u);
    EXPECT_EQ(standInMatrixPages(outputs[0]), 4u);
    const unsigned char *data = standInMatrixData(outputs[0]);
    for (unsigned k = 0; k < 48; ++k) {
        unsigned frame = k / 12;
        unsigned expected = frame == 1 || frame == 3 ? k % 12 + 16 * frame : 0;
        EXPECT_EQ(data[k], expected) << k;
    }
    EXPECT_EQ(infoField(0, grabStatusField), 15);
    EXPECT_EQ(infoField(2, widthField), 3);
    EXPECT_EQ(infoField(3, grabStatusField), 0);
}

// A series of 40 whose every grab fails at the widest status with a moved buffer, and whose close
// fails too (7 KiB of text, far past a fixed buffer of 4 KiB; the stand-in host records 8 KiB): every
// text reaches the host whole, once, after the close, the close's failure last (with one output it
// is the caller's only sign of it).
TEST_F(SeriesGatewayTest, EveryTextOfALongFailingSeriesIsPrinted) {
    driverWrites(4, 3, 8, 12);
    driverScript.grabStatus = INT32_MIN;
    driverScript.closeStatus = INT32_MIN;
    static unsigned char elsewhere[12];
    driverScript.onGrab = [](CameraFrame *frame) { frame->pBuffer = elsewhere; };
    ASSERT_TRUE(call({name("Frames"), number(40)}));
    const std::string unrecognised = "QCam_Err: Unrecognized QCam_Err value - -2147483648\n";
    std::string expected = "tavik_grab\nQCamDriver already loaded...\nFound 1 cameras.\n";
    expected += "Found camera (0)\n cameraId: " + std::to_string(driverScript.entries[0].cameraId) +
                "\n cameraType: " + std::to_string(driverScript.entries[0].cameraType) + "\n uniqueId: " +
                std::to_string(driverScript.entries[0].uniqueId) + "\n isOpen: 0\n\n";
    for (int k = 0; k < 40; ++k) {
        expected += unrecognised + "tavik_grab: Failed to grab frame.\n" +
                    "tavik_grab: The driver changed the frame buffer address; the buffer it was given is kept.\n";
    }
    expected += unrecognised + "tavik_grab: Failed to close camera.\n";
    EXPECT_EQ(printed(), expected);
    EXPECT_EQ(std::count(record().events, record().events + record().eventCount, 'P'), 1);
    EXPECT_FALSE(driverRecord.cameraOpen);
}

// The image layout: height-by-width, unsigned, pixel (x, y) at row y + 1 and column x + 1; a short
// buffer fills only the leading pixels of the image. No matrix is prepared for it.
struct ImageLayoutCase {
    const char *name;
    uint16_t bits;
    int classId;
    uint32_t elementSize;
    uint32_t imageSize;
};

class ImageLayoutTest : public SeriesGatewayTest, public ::testing::WithParamInterface<ImageLayoutCase> {};

TEST_P(ImageLayoutTest, IsUprightAndUnsigned) {
    const ImageLayoutCase &c = GetParam();
    driverWrites(4, 3, c.bits, c.imageSize);
    ASSERT_TRUE(call({name("Layout"), name("IMAGE"), name("Quiet"), truth(true)}));
    EXPECT_EQ(standInMatrixClass(outputs[0]), c.classId);
    ASSERT_EQ(standInMatrixRows(outputs[0]), 3u);
    ASSERT_EQ(standInMatrixColumns(outputs[0]), 4u);
    const unsigned char *data = standInMatrixData(outputs[0]);
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            for (uint32_t b = 0; b < c.elementSize; ++b) {
                uint32_t source = (y * 4 + x) * c.elementSize + b;
                unsigned expected = source < c.imageSize ? source : 0;
                EXPECT_EQ(data[(x * 3 + y) * c.elementSize + b], expected) << x << ", " << y;
            }
        }
    }
    destroyOutputs();
    ASSERT_TRUE(call({name("Layout"), name("image")}));
    EXPECT_EQ(hostCalls(), "NG");
    EXPECT_EQ(pixelMemoryCount.allocations, 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageLayoutTest,
                         ::testing::Values(ImageLayoutCase{"Bits8", 8, mxUINT8_CLASS, 1, 12},
                                           ImageLayoutCase{"Bits12", 12, mxUINT16_CLASS, 2, 24},
                                           ImageLayoutCase{"Bits32", 32, mxUINT32_CLASS, 4, 48},
                                           ImageLayoutCase{"Bits64", 64, mxUINT64_CLASS, 8, 96},
                                           ImageLayoutCase{"ShortBuffer", 8, mxUINT8_CLASS, 1, 7}),
                         [](const ::testing::TestParamInfo<ImageLayoutCase> &info) {
                             return std::string(info.param.name);
                         });

// 'List': the listed cameras as a struct array, nothing opened, allocated or printed.
TEST_F(SeriesGatewayTest, ListOpensNothingAndPrintsNothing) {
    driverScript.cameraCount = 2;
    driverScript.entries = {CameraListEntry{4, 12, 501, 0, {}}, CameraListEntry{9, 13, 502, 1, {}}};
    ASSERT_TRUE(call({name("list")}, 0));
    EXPECT_EQ(driverRecord.calls, (std::vector<std::string>{"load", "list"}));
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(pixelMemoryCount.allocations, 0);
    ASSERT_EQ(standInMatrixClass(outputs[0]), mxSTRUCT_CLASS);
    ASSERT_EQ(standInMatrixColumns(outputs[0]), 2u);
    const char *const fields[] = {"cameraId", "cameraType", "uniqueId", "isOpen"};
    const double values[2][4] = {{4, 12, 501, 0}, {9, 13, 502, 1}};
    ASSERT_EQ(standInStructFieldCount(outputs[0]), 4);
    for (int field = 0; field < 4; ++field) {
        EXPECT_STREQ(standInStructFieldName(outputs[0], field), fields[field]);
        for (size_t camera = 0; camera < 2; ++camera) {
            EXPECT_EQ(standInScalarValue(standInStructElementField(outputs[0], camera, field)), values[camera][field]);
        }
    }
    EXPECT_EQ(record().strayMatrices, 0);
}

std::string textOf(const mxArray *text) {
    EXPECT_EQ(standInMatrixClass(text), mxCHAR_CLASS);
    return std::string(reinterpret_cast<const char *>(standInMatrixData(text)), standInMatrixBytes(text));
}

// 'Version', and the second output of 'List': the plug-in's version and the loaded driver's file and
// name, the driver loaded and no camera opened. The scripted driver is linked into the test program
// and gives itself no name.
TEST_F(SeriesGatewayTest, VersionNamesThePluginAndTheLoadedDriver) {
    for (bool fromList : {false, true}) {
        SCOPED_TRACE(fromList ? "[cameras, driver] = tavikmex_grab('List')" : "tavikmex_grab('Version')");
        driverRecord = DriverRecord{};
        ASSERT_TRUE(call({name(fromList ? "list" : "VERSION")}, fromList ? 2 : 1));
        const std::vector<std::string> expectedCalls =
            fromList ? std::vector<std::string>{"load", "list"} : std::vector<std::string>{"load"};
        EXPECT_EQ(driverRecord.calls, expectedCalls);
        EXPECT_EQ(printed(), "");
        const mxArray *version = outputs[fromList ? 1 : 0];
        ASSERT_EQ(standInMatrixClass(version), mxSTRUCT_CLASS);
        ASSERT_EQ(standInStructFieldCount(version), 3);
        EXPECT_STREQ(standInStructFieldName(version, 0), "version");
        EXPECT_STREQ(standInStructFieldName(version, 1), "driver");
        EXPECT_STREQ(standInStructFieldName(version, 2), "driverName");
        EXPECT_EQ(textOf(standInStructField(version, 0)), TAVIK_VERSION_TEXT);
        EXPECT_NE(textOf(standInStructField(version, 1)).find("gateway_tests"), std::string::npos);
        EXPECT_EQ(standInMatrixColumns(standInStructField(version, 2)), 0u);
        EXPECT_EQ(record().strayMatrices, 0);
        destroyOutputs();
    }
}

TEST_F(SeriesGatewayTest, VersionWhoseLoadFailsRaisesLoadFailed) {
    driverScript.loadStatus = qerrNoUserDriver;
    EXPECT_FALSE(call({name("Version")}, 1));
    EXPECT_EQ(driverRecord.calls, (std::vector<std::string>{"load"}));
    EXPECT_EQ(printed(), "QCam_Err: qerrNoUserDriver\n");
    EXPECT_STREQ(record().errorIdentifier, "tavik_grab:loadFailed");
    EXPECT_EQ(outputs[0], untouched);
}

// The records of a series outlive a call that the host ended at the second output, and the next call
// frees them; the camera is closed by then.
TEST_F(SeriesGatewayTest, HostEndingTheCallAtTheRecordsLeavesTheCameraClosed) {
    driverWrites(4, 3, 8, 12);
    for (int allocations = 0; allocations < 8; ++allocations) {
        SCOPED_TRACE("host runs out after " + std::to_string(allocations) + " allocations");
        standInRunOutAfter(allocations);
        EXPECT_FALSE(call({name("Frames"), number(3)}, 2));
        standInRunOutAfter(-1);
        EXPECT_EQ(record().ranOutOfMemory, 1);
        EXPECT_FALSE(driverRecord.cameraOpen);
        EXPECT_EQ(outputs[0], untouched);
    }
    ASSERT_TRUE(call({name("Frames"), number(2)}, 2));
    EXPECT_EQ(standInMatrixPages(outputs[0]), 2u);
    EXPECT_EQ(pixelMemoryCount.live, 0);
}

}  // namespace

// The cost of one plug-in call (grab sequence and matrix output, in the stand-in host, against the
// simulated driver) beside the physical floor, one write of the frame into memory already mapped,
// and beside the plain way of doing it: a zeroed buffer, the driver's write, a zeroed matrix, a copy.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>

#include "qcam_sim_control.h"
#include "sim_image.h"
#include "stand_in_host.h"

namespace {

// 16-bit frames of 1, 8 and 64 MiB: 1024 pixels wide, 512 rows per MiB.
const uint32_t frameWidth = 1024;
uint32_t rowsFor(int64_t mebibytes) {
    return static_cast<uint32_t>(mebibytes * 512);
}

// The first call loads the simulated driver; later ones find it loaded and reset it to the size.
void configureDriver(uint32_t rows, uint32_t width = frameWidth, const char *delays = "") {
    static bool loaded = false;
    if (!loaded) {
        standInFillUninitialised(0);  // a real host leaves an uninitialised matrix as it comes
        mxArray *outputs[1] = {nullptr};
        standInCallGateway(mexFunction, 1, outputs, 0, nullptr);
        standInDestroyMatrix(outputs[0]);
        loaded = true;
    }
    char settings[160];
    snprintf(settings, sizeof settings, "width=%u;height=%u;bits=12;%s", width, rows, delays);
    if (QCamSim_Configure(settings) != 0) {
        fprintf(stderr, "the simulated driver refused %s\n", settings);
        exit(1);
    }
}

// The whole plug-in call: sequence, buffer, driver fill, matrix, copy, release; then the host frees the matrix.
void pluginCall(benchmark::State &state) {
    uint32_t rows = rowsFor(state.range(0));
    configureDriver(rows);
    for (auto _ : state) {
        mxArray *outputs[1] = {nullptr};
        standInCallGateway(mexFunction, 1, outputs, 0, nullptr);
        benchmark::DoNotOptimize(outputs[0]);
        standInDestroyMatrix(outputs[0]);
    }
    state.SetBytesProcessed(state.iterations() * int64_t{frameWidth} * rows * 2);
}

// The least any grab must do: the driver writes the frame once, into memory that is already mapped.
void writeFloor(benchmark::State &state) {
    uint32_t rows = rowsFor(state.range(0));
    size_t bytes = size_t{frameWidth} * rows * 2;
    uint8_t *frame = static_cast<uint8_t *>(malloc(bytes));
    memset(frame, 0, bytes);
    for (auto _ : state) {
        fillTestImage(frame, frameWidth, rows, 2, 12, 0);
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
    }
    free(frame);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

// The plain way, inline: zeroed buffer, the driver's write, zeroed matrix, one copy.
void bufferAndCopy(benchmark::State &state) {
    uint32_t rows = rowsFor(state.range(0));
    size_t bytes = size_t{frameWidth} * rows * 2;
    for (auto _ : state) {
        uint8_t *buffer = static_cast<uint8_t *>(calloc(bytes, 1));
        fillTestImage(buffer, frameWidth, rows, 2, 12, 0);
        uint8_t *matrix = static_cast<uint8_t *>(calloc(bytes, 1));
        memcpy(matrix, buffer, bytes);
        free(buffer);
        benchmark::DoNotOptimize(matrix);
        free(matrix);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

// A series of 10 of the simulated camera's 1392 x 1040 frames in one call, beside 10 calls of one
// frame; range 0 without camera delays, 1 with a camera's own pace. Time per frame is the time / 10.
const int seriesFrames = 10;
const char *const cameraPace[] = {"", "openms=50;grabms=10;closems=10"};

void seriesCall(benchmark::State &state) {
    configureDriver(1040, 1392, cameraPace[state.range(0)]);
    mxArray *inputs[4] = {standInCreateString("Frames"), standInCreateDouble(seriesFrames),
                          standInCreateString("Quiet"), standInCreateLogical(1)};
    for (auto _ : state) {
        mxArray *outputs[1] = {nullptr};
        standInCallGateway(mexFunction, 1, outputs, 4, const_cast<const mxArray **>(inputs));
        benchmark::DoNotOptimize(outputs[0]);
        standInDestroyMatrix(outputs[0]);
    }
    for (mxArray *input : inputs) {
        standInDestroyMatrix(input);
    }
    state.SetItemsProcessed(state.iterations() * seriesFrames);
}

void tenCalls(benchmark::State &state) {
    configureDriver(1040, 1392, cameraPace[state.range(0)]);
    mxArray *inputs[2] = {standInCreateString("Quiet"), standInCreateLogical(1)};
    for (auto _ : state) {
        for (int k = 0; k < seriesFrames; ++k) {
            mxArray *outputs[1] = {nullptr};
            standInCallGateway(mexFunction, 1, outputs, 2, const_cast<const mxArray **>(inputs));
            benchmark::DoNotOptimize(outputs[0]);
            standInDestroyMatrix(outputs[0]);
        }
    }
    for (mxArray *input : inputs) {
        standInDestroyMatrix(input);
    }
    state.SetItemsProcessed(state.iterations() * seriesFrames);
}

// The copy-free ideal of the series: memory for all 10 frames taken as the stand-in host takes an
// array's (malloc) and zeroed, the driver writing each frame into its slice between one open and one
// close; no text, no host.
void idealSeries(benchmark::State &state) {
    configureDriver(1040, 1392, cameraPace[state.range(0)]);
    const size_t frameBytes = size_t{1392} * 1040 * 2;
    for (auto _ : state) {
        CameraListEntry cameras[qcamListCapacity];
        uint32_t count = qcamListCapacity;
        QCam_Handle handle = 0;
        uint32_t imageSize = 0;
        QCam_LoadDriver();
        QCam_ListCameras(cameras, &count);
        QCam_OpenCamera(cameras[0].cameraId, &handle);
        QCam_GetInfo(handle, qcamInfoImageSize, &imageSize);
        unsigned char *data = static_cast<unsigned char *>(malloc(frameBytes * seriesFrames));
        memset(data, 0, frameBytes * seriesFrames);  // the driver is handed zeroed memory
        for (int k = 0; k < seriesFrames; ++k) {
            CameraFrame frame{};
            frame.pBuffer = data + k * frameBytes;
            frame.bufferSize = static_cast<uint32_t>(frameBytes);
            QCam_GrabFrame(handle, &frame);
        }
        QCam_CloseCamera(handle);
        benchmark::DoNotOptimize(data);
        free(data);
    }
    state.SetItemsProcessed(state.iterations() * seriesFrames);
}

BENCHMARK(idealSeries)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(seriesCall)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(tenCalls)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(seriesCall)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(tenCalls)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK(pluginCall)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(writeFloor)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bufferAndCopy)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// The usual console table, then each size's plug-in time as a ratio to the floor.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}  // plain text, for logs and the README

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions, the median stands for the size; a single run stands for itself.
        for (const Run &run : runs) {
            if (run.error_occurred) {
                continue;
            }
            std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times[name] = run.GetAdjustedRealTime();
                medians[name] = true;
            } else if (run.run_type == Run::RT_Iteration && !medians[name]) {
                times[name] = run.GetAdjustedRealTime();
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        printf("\n%-8s %14s %18s %20s %16s\n", "frame", "plug-in (ms)", "write floor (ms)", "buffer + copy (ms)",
               "plug-in / floor");
        for (const char *size : {"1", "8", "64"}) {
            auto plugin = times.find(std::string("pluginCall/") + size + "/real_time");
            auto floor = times.find(std::string("writeFloor/") + size + "/real_time");
            auto plain = times.find(std::string("bufferAndCopy/") + size + "/real_time");
            if (plugin != times.end() && floor != times.end() && plain != times.end()) {
                printf("%-8s %14.3f %18.3f %20.3f %16.3f\n", (std::string(size) + " MiB").c_str(), plugin->second,
                       floor->second, plain->second, plugin->second / floor->second);
            }
        }
        double ideal = findRun("idealSeries/0");
        if (ideal > 0) {
            printf("\nthe copy-free ideal of the series, no camera delays: %.3f ms/frame\n", ideal / seriesFrames);
        }
        printf("%-34s %18s %18s %16s %16s\n", "10 frames of 1392 x 1040", "series (ms/frame)", "10 calls (ms/frame)",
               "series / calls", "series / ideal");
        const char *const paces[] = {"no camera delays", "openms=50;grabms=10;closems=10"};
        for (int pace = 0; pace < 2; ++pace) {
            auto series = findRun("seriesCall/" + std::to_string(pace));
            auto calls = findRun("tenCalls/" + std::to_string(pace));
            if (series > 0 && calls > 0) {
                printf("%-34s %18.3f %18.3f %16.3f %16s\n", paces[pace], series / seriesFrames, calls / seriesFrames,
                       series / calls, pace == 0 && ideal > 0 ? std::to_string(series / ideal).substr(0, 5).c_str() : "");
            }
            if (pace == 1 && series > 0) {
                double cameraTime = 50 + 10 * seriesFrames + 10;
                printf("  one open + %d grabs + one close: %.3f ms/frame; series / that %.3f\n", seriesFrames,
                       cameraTime / seriesFrames, series / cameraTime);
            }
        }
    }

private:
    // The time of the first run whose name starts with prefix and the argument ends there; 0 when none.
    double findRun(const std::string &prefix) const {
        for (const auto &entry : times) {
            const std::string &name = entry.first;
            if (name.compare(0, prefix.size(), prefix) == 0 && (name.size() == prefix.size() || name[prefix.size()] == '/')) {
                return entry.second;
            }
        }
        return 0;
    }
    std::map<std::string, double> times;
    std::map<std::string, bool> medians;
};

// Resident memory of this process, or its peak since the last reset, in KiB.
long statusKiB(const char *field) {
    FILE *status = fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    size_t length = strlen(field);
    while (status != nullptr && fgets(line, sizeof line, status) != nullptr) {
        if (strncmp(line, field, length) == 0 && line[length] == ':') {
            kib = atol(line + length + 1);
        }
    }
    if (status != nullptr) {
        fclose(status);
    }
    return kib;
}

// The peak memory of one series call above what was resident before it, in frames.
double seriesPeakFrames(mxArray **inputs, double frameKiB) {
    FILE *reset = fopen("/proc/self/clear_refs", "w");
    if (reset == nullptr) {
        return -1;
    }
    fputs("5", reset);  // the peak becomes the current figure
    fclose(reset);
    long before = statusKiB("VmRSS");
    mxArray *outputs[1] = {nullptr};
    standInCallGateway(mexFunction, 1, outputs, 4, const_cast<const mxArray **>(inputs));
    long peak = statusKiB("VmHWM");
    standInDestroyMatrix(outputs[0]);
    return (peak - before) / frameKiB;
}

// A series of 10 frames of 8 MiB: the first of a geometry copies out of a mapped buffer of ours, a
// later one is grabbed into the array it returns. The stand-in host makes no copy of its own.
void reportSeriesMemory() {
    configureDriver(rowsFor(8));
    mxArray *inputs[4] = {standInCreateString("Frames"), standInCreateDouble(seriesFrames),
                          standInCreateString("Quiet"), standInCreateLogical(1)};
    mxArray *list[1] = {standInCreateString("List")};
    mxArray *outputs[1] = {nullptr};
    standInCallGateway(mexFunction, 1, outputs, 1, const_cast<const mxArray **>(list));  // forgets the geometry
    standInDestroyMatrix(outputs[0]);
    double first = seriesPeakFrames(inputs, 8 * 1024);
    double later = seriesPeakFrames(inputs, 8 * 1024);
    printf("\npeak memory of a series of %d frames of 8 MiB, in frames: first of its geometry %.2f, later %.2f"
           " (the frames themselves: %d; target at most %d)\n", seriesFrames, first, later, seriesFrames,
           seriesFrames + 1);
    for (mxArray *input : inputs) {
        standInDestroyMatrix(input);
    }
    standInDestroyMatrix(list[0]);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reportSeriesMemory();
    benchmark::Shutdown();
    return 0;
}

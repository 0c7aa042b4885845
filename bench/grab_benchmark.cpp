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
void configureDriver(uint32_t rows) {
    static bool loaded = false;
    if (!loaded) {
        standInFillUninitialised(0);  // a real host leaves an uninitialised matrix as it comes
        mxArray *outputs[1] = {nullptr};
        standInCallGateway(mexFunction, 1, outputs, 0, nullptr);
        standInDestroyMatrix(outputs[0]);
        loaded = true;
    }
    char settings[96];
    snprintf(settings, sizeof settings, "width=%u;height=%u;bits=12", frameWidth, rows);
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
    }

private:
    std::map<std::string, double> times;
    std::map<std::string, bool> medians;
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

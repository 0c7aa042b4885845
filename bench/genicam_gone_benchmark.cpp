// A camera killed mid-acquisition: Aravis' own time to notice and to release it beside the GenICam driver's
// series, single grab and close, each a process of its own against a camera started afresh, in rotated order.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "process_rounds.h"

extern char **environ;

namespace {

const char *const seriesFrames = "1000";
const char *const timeoutMs = "2000";  // the driver's default grab timeout
const double timeoutSeconds = 2.0;

struct Contender {
    const char *name;
    std::vector<std::string> arguments;
    std::vector<std::map<std::string, double>> runs;  // each run's printed figures
};

// The run's "figures:" line, as name value pairs; false when the run failed or printed none.
bool runOnce(Contender &contender, const char *outputPath, std::map<std::string, double> *figures) {
    ProcessRun run = runIntoFile("genicam_gone_benchmark", contender.arguments, environ, outputPath);
    if (!run.started) {
        return false;
    }
    bool ended = run.waited && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
    std::string output = readAll(outputPath);
    size_t line = output.find("figures:");
    if (ended && line != std::string::npos) {
        char name[64];
        double value;
        int used = 0;
        for (const char *at = output.c_str() + line + 8; sscanf(at, " %63s %lf%n", name, &value, &used) == 2; at += used) {
            (*figures)[name] = value;
        }
    }
    if (figures->empty()) {
        fprintf(stderr, "genicam_gone_benchmark: %s failed:\n%s\n", contender.name, output.c_str());
        return false;
    }
    return true;
}

std::vector<double> figureOf(const Contender &contender, const char *name) {
    std::vector<double> values;
    for (const auto &run : contender.runs) {
        auto found = run.find(name);
        values.push_back(found != run.end() ? found->second : -1.0);
    }
    return values;
}

// One line of the table: median, min and max of a figure over the rounds.
double printRow(const char *what, const std::vector<double> &values) {
    printf("%-92s %7.3fs %7.3fs %7.3fs\n", what, median(values), *std::min_element(values.begin(), values.end()),
           *std::max_element(values.begin(), values.end()));
    return median(values);
}

std::vector<double> sum(const std::vector<double> &a, const std::vector<double> &b) {
    std::vector<double> total;
    for (size_t k = 0; k < a.size(); ++k) {
        total.push_back(a[k] + b[k]);
    }
    return total;
}

const char *verdict(double value, double limit) {
    return value <= limit ? "met" : "missed";
}

}  // namespace

// usage: genicam_gone_benchmark [--no-warm-up] ROUNDS CAMERA_COMMAND ARAVIS_GONE GENICAM_GONE CAMERA_ADDRESS
// CAMERA_COMMAND is the fake camera's script with its state folder ("tests/genicam/fake_camera DIR"):
// "CAMERA_COMMAND start" starts the camera afresh before every run, "CAMERA_COMMAND stop" is the kill,
// which every contender runs itself, so that it times from the moment it started it. A camera answers
// again when this ends. --no-warm-up: no round dropped first (to keep it working, not to measure).
int main(int argc, char **argv) {
    bool warmUp = !(argc > 1 && strcmp(argv[1], "--no-warm-up") == 0);
    if (!warmUp) {
        --argc;
        ++argv;
    }
    if (argc != 6 || atoi(argv[1]) < 1) {
        fprintf(stderr, "usage: genicam_gone_benchmark [--no-warm-up] ROUNDS CAMERA_COMMAND ARAVIS_GONE GENICAM_GONE "
                        "CAMERA_ADDRESS\n");
        return 2;
    }
    int rounds = atoi(argv[1]);
    const std::string start = std::string(argv[2]) + " start";
    const std::string stop = std::string(argv[2]) + " stop";
    const std::string address = argv[5];
    char outputPath[] = "/tmp/genicam_gone_benchmark_XXXXXX";
    int outputFd = mkstemp(outputPath);
    if (outputFd < 0) {
        perror("genicam_gone_benchmark: mkstemp");
        return 1;
    }
    close(outputFd);
    enum { aravis, series, one };
    Contender contenders[] = {
        {"Aravis' own (aravis_gone)", {argv[3], stop, address}, {}},
        {"the driver's series (genicam_gone series)", {argv[4], "series", seriesFrames, stop, address, timeoutMs}, {}},
        {"the driver's single grab (genicam_gone one)", {argv[4], "one", stop, address, timeoutMs}, {}},
    };
    const int count = static_cast<int>(sizeof contenders / sizeof contenders[0]);
    bool good = true;
    for (int round = warmUp ? -1 : 0; round < rounds && good; ++round) {  // round -1: the warm-up, dropped
        for (int turn = 0; turn < count && good; ++turn) {
            Contender &contender = contenders[rotatedContender(turn, round, count)];
            if (system(start.c_str()) != 0) {
                fprintf(stderr, "genicam_gone_benchmark: the fake camera did not start\n");
                good = false;
                break;
            }
            std::map<std::string, double> figures;
            good = runOnce(contender, outputPath, &figures);
            if (good && round >= 0) {
                contender.runs.push_back(figures);
            }
        }
    }
    unlink(outputPath);
    if (system(start.c_str()) != 0) {
        fprintf(stderr, "genicam_gone_benchmark: the fake camera did not start again\n");
        good = false;
    }
    if (!good) {
        return 1;
    }

    printf("a process each, the camera started afresh before each and killed (%s) about 1 s into the acquisition;\n"
           "%d rounds, the order rotated every round%s; times from the start of the kill; grab timeout %s ms\n",
           stop.c_str(), rounds, warmUp ? ", a warm-up round dropped" : "", timeoutMs);
    printf("%-92s %8s %8s %8s\n", "", "median", "min", "max");
    const Contender &own = contenders[aravis];
    printRow("the kill itself (the camera's process gone, its port free)", figureOf(own, "stopped"));
    printRow("Aravis' own: the loss noticed (a failed feature read or control-lost, whichever first)",
             figureOf(own, "noticed"));
    printRow("Aravis' own: arv_camera_get_payload failed", figureOf(own, "read_failed"));
    std::vector<double> lost = figureOf(own, "control_lost");
    size_t signalled = static_cast<size_t>(std::count_if(lost.begin(), lost.end(), [](double v) { return v >= 0; }));
    printf("Aravis' own: control-lost signalled before the camera was released: in %zu of %zu runs\n", signalled,
           lost.size());
    printRow("Aravis' own: the stream's release (g_object_unref), after the failed read", figureOf(own, "stream_release"));
    std::vector<double> ownCamera = figureOf(own, "camera_release");
    double ownRelease = printRow("Aravis' own: the camera's release (g_object_unref), after the stream's", ownCamera);
    double ownBoth = printRow("Aravis' own: the stream's and the camera's release together",
                              sum(figureOf(own, "stream_release"), ownCamera));
    std::string seriesName = std::string("tavik_grab driver: a series of ") + seriesFrames;
    printRow((seriesName + ", the first failed grab's return").c_str(), figureOf(contenders[series], "first_failed"));
    printRow((seriesName + ", the last grab's return").c_str(), figureOf(contenders[series], "returned"));
    double seriesClose = printRow("tavik_grab driver: the series' close", figureOf(contenders[series], "close"));
    std::vector<double> seriesEnd = sum(figureOf(contenders[series], "returned"), figureOf(contenders[series], "close"));
    double seriesEndMedian =
        printRow("tavik_grab driver: the series' end, its last grab and its close (as one call of a front end)", seriesEnd);
    printRow("tavik_grab driver: one grab waiting for a frame, its return", figureOf(contenders[one], "returned"));
    double oneClose = printRow("tavik_grab driver: the single grab's close", figureOf(contenders[one], "close"));

    // Each target against Aravis' release of the camera alone, and of all an acquisition holds (the
    // stream as well), which is what the driver's close releases.
    const struct {
        const char *what;
        double seconds;
    } releases[] = {{"release of the camera", ownRelease}, {"release of the stream and the camera", ownBoth}};
    double seriesWorst = *std::max_element(seriesEnd.begin(), seriesEnd.end());
    for (const auto &release : releases) {
        double seriesLimit = timeoutSeconds + release.seconds + 1.0;
        printf("a series ends within one grab timeout + Aravis' own %s + 1 s of the kill (%.3f s): median %.3f s, "
               "%s; the slowest %.3f s, %s\n",
               release.what, seriesLimit, seriesEndMedian, verdict(seriesEndMedian, seriesLimit), seriesWorst,
               verdict(seriesWorst, seriesLimit));
    }
    for (const auto &release : releases) {
        printf("the close costs no more than Aravis' own %s, gone (%.3f s): after the series %.3f s, %s; "
               "after the single grab %.3f s, %s\n",
               release.what, release.seconds, seriesClose, verdict(seriesClose, release.seconds), oneClose,
               verdict(oneClose, release.seconds));
    }
    return 0;
}

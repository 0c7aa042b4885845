// One grab and a series of 10 through the console and the GenICam driver beside Aravis' own, each a
// process of its own as a user runs it: medians of rounds in rotated order, after a dropped warm-up round.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "process_rounds.h"

extern char **environ;

namespace {

struct Contender {
    const char *name;
    std::vector<std::string> arguments;
    std::string genicamSettings;  // QCAM_GENICAM for the run; empty: unset
    const char *mustPrint;        // text the run's output must hold to count, or null
    int mustPrintTimes;           // as often as this: once per frame
    std::vector<double> seconds;
};

const int seriesFrames = 10;
std::string cameraRate;  // the camera's frame rate, as Aravis' own series read it

int occurrences(const std::string &text, const char *part) {
    int found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// This process's environment with QCAM_GENICAM as the contender has it.
std::vector<char *> environmentFor(const Contender &contender, std::string *setting) {
    std::vector<char *> environment;
    for (char **variable = environ; *variable != nullptr; ++variable) {
        if (strncmp(*variable, "QCAM_GENICAM=", 13) != 0) {
            environment.push_back(*variable);
        }
    }
    if (!contender.genicamSettings.empty()) {
        *setting = "QCAM_GENICAM=" + contender.genicamSettings;
        environment.push_back(&(*setting)[0]);
    }
    environment.push_back(nullptr);
    return environment;
}

// One run, its output into a file read afterwards, so that reading it costs the run nothing.
bool runOnce(Contender &contender, const char *outputPath, bool keep) {
    std::string setting;
    std::vector<char *> environment = environmentFor(contender, &setting);
    ProcessRun run = runIntoFile("genicam_benchmark", contender.arguments, environment.data(), outputPath);
    if (!run.started || !run.waited) {
        return false;
    }
    std::string output = readAll(outputPath);
    bool good = WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0 &&
                (contender.mustPrint == nullptr || occurrences(output, contender.mustPrint) == contender.mustPrintTimes);
    if (!good) {
        fprintf(stderr, "genicam_benchmark: %s did not grab whole frames:\n%s\n", contender.name, output.c_str());
        return false;
    }
    const char *rateLabel = "frame rate: ";
    size_t rate = output.find(rateLabel);
    if (rate != std::string::npos) {
        cameraRate = output.substr(rate + strlen(rateLabel), output.find('\n', rate) - rate - strlen(rateLabel));
    }
    if (keep) {
        contender.seconds.push_back(run.seconds);
    }
    return true;
}

double mean(const std::vector<double> &values) {
    double sum = 0;
    for (double value : values) {
        sum += value;
    }
    return sum / static_cast<double>(values.size());
}

const char *verdict(double ratio, double target) {
    return ratio <= target ? "met" : "missed";
}

}  // namespace

// usage: genicam_benchmark [--no-discovery] ROUNDS TAVIK_GRAB ARAVIS_ONE_FRAME ARAVIS_SERIES CAMERA_ADDRESS
// The console's driver comes from the loader's path, as a user's does. One frame twice: listing first,
// as every grab of the deliverables does (Aravis' discovery waits about 1 s for answers, and asks
// every network interface), and without the list, the camera reached by its address alone, where the
// rest of the path shows. Then a series of 10 by address alone, both sides paced by the same camera:
// a series frame is the series' run less the one frame's, over the 9 frames more.
// --no-discovery: all but the first pair, which send nothing but to the camera.
int main(int argc, char **argv) {
    bool noDiscovery = argc > 1 && strcmp(argv[1], "--no-discovery") == 0;
    if (noDiscovery) {
        --argc;
        ++argv;
    }
    if (argc != 6 || atoi(argv[1]) < 1) {
        fprintf(stderr, "usage: genicam_benchmark [--no-discovery] ROUNDS TAVIK_GRAB ARAVIS_ONE_FRAME ARAVIS_SERIES "
                        "CAMERA_ADDRESS\n");
        return 2;
    }
    int rounds = atoi(argv[1]);
    char outputPath[] = "/tmp/genicam_benchmark_XXXXXX";
    int outputFd = mkstemp(outputPath);
    if (outputFd < 0) {
        perror("genicam_benchmark: mkstemp");
        return 1;
    }
    close(outputFd);
    const std::string address = argv[5];
    const std::string frames = std::to_string(seriesFrames);
    const char *whole = " origFrame.errorCode: 0\n";
    enum { listedOne, unlistedOne = 2, series = 4 };  // each a pair: tavik_grab, then Aravis' own
    Contender contenders[] = {
        {"tavik_grab: load, list (discovery and address), open, info, grab, close", {argv[2]},
         "address=" + address, whole, 1, {}},
        {"Aravis' own: arv_update_device_list, arv_camera_new, arv_camera_acquisition", {argv[3], address}, "",
         nullptr, 0, {}},
        {"tavik_grab: the same, listing the address alone (interfaces=none)", {argv[2]},
         "interfaces=none;address=" + address, whole, 1, {}},
        {"Aravis' own: arv_camera_new, arv_camera_acquisition", {argv[3], "--no-list", address}, "", nullptr, 0, {}},
        {"tavik_grab --frames 10: the same, 10 grabs between one open and one close", {argv[2], "--frames", frames},
         "interfaces=none;address=" + address, whole, seriesFrames, {}},
        {"Aravis' own: arv_camera_new, a stream of 10 buffers, 10 popped", {argv[4], "--no-list", frames, address}, "",
         nullptr, 0, {}},
    };
    const int first = noDiscovery ? unlistedOne : listedOne;  // the first contender measured
    const int count = static_cast<int>(sizeof contenders / sizeof contenders[0]) - first;
    bool good = true;
    for (int round = -1; round < rounds && good; ++round) {  // round -1: the warm-up, dropped
        for (int turn = 0; turn < count && good; ++turn) {
            int index = rotatedContender(turn, round, count);
            good = runOnce(contenders[first + index], outputPath, round >= 0);
        }
    }
    unlink(outputPath);
    if (!good) {
        return 1;
    }
    printf("a process each; %d rounds, the order rotated every round, a warm-up round dropped; the camera at %s "
           "frames a second\n", rounds, cameraRate.empty() ? "?" : cameraRate.c_str());
    printf("%-76s %8s %8s %8s %8s\n", "", "median", "mean", "min", "max");
    for (int index = first; index < first + count; ++index) {
        const Contender &contender = contenders[index];
        printf("%-76s %7.3fs %7.3fs %7.3fs %7.3fs\n", contender.name, median(contender.seconds), mean(contender.seconds),
               *std::min_element(contender.seconds.begin(), contender.seconds.end()),
               *std::max_element(contender.seconds.begin(), contender.seconds.end()));
    }
    for (int pair = first; pair < first + count; pair += 2) {
        double ofMedians = median(contenders[pair].seconds) / median(contenders[pair + 1].seconds);
        double ofMeans = mean(contenders[pair].seconds) / mean(contenders[pair + 1].seconds);
        const char *what = pair == listedOne ? "one frame, listing first" : pair == unlistedOne ? "one frame, no list"
                                                                                              : "the series' run, no list";
        printf("tavik_grab / Aravis' own, %s: %.3f of the medians, %.3f of the means", what, ofMedians, ofMeans);
        if (pair == listedOne) {
            printf(" (target: at most 1.10, %s)", verdict(ofMedians, 1.10));
        }
        printf("\n");
    }
    // A series frame: what the 9 frames after the first add to a run, on either side.
    double seriesFrame[2];
    for (int side = 0; side < 2; ++side) {
        seriesFrame[side] = (median(contenders[series + side].seconds) - median(contenders[unlistedOne + side].seconds)) /
                            (seriesFrames - 1);
    }
    printf("a series frame (the series' median less the one frame's, over %d): tavik_grab %.1f ms, Aravis' own %.1f ms; "
           "tavik_grab / Aravis' own: %.3f (target: at most 1.05, %s)\n",
           seriesFrames - 1, seriesFrame[0] * 1e3, seriesFrame[1] * 1e3, seriesFrame[0] / seriesFrame[1],
           verdict(seriesFrame[0] / seriesFrame[1], 1.05));
    return 0;
}

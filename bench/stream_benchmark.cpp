// Frames at the camera's rate: Aravis' own continuous acquisition of the fake camera beside our series and
// recording (console, plug-in in Octave, Python), whole calls of the same number of frames in rotated order,
// with the frames lost, the CPU time a frame and the recording's peak memory, each beside its target.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "process_rounds.h"

extern char **environ;

namespace {

// One camera rate and frame, and the frames of a call: about 2.5 s of the camera's frames at 100 and
// 400 a second, at its highest rate (1000 asked; the fake camera gives what it can) 600 and 60.
struct StreamCase {
    const char *name;
    const char *rate;
    int width;
    int height;
    const char *format;
    int bytesPerPixel;
    int frames;
};

const StreamCase streamCases[] = {
    {"100 fps, 512 x 512 Mono8", "100", 512, 512, "Mono8", 1, 250},
    {"400 fps, 512 x 512 Mono8", "400", 512, 512, "Mono8", 1, 1000},
    {"its highest (1000 asked), 512 x 512 Mono8", "1000", 512, 512, "Mono8", 1, 600},
    {"its highest (1000 asked), 2048 x 2048 Mono16", "1000", 2048, 2048, "Mono16", 2, 60},
};
const int caseCount = static_cast<int>(sizeof streamCases / sizeof streamCases[0]);
const int memoryCase = 2;  // the recording's memory: the camera at its highest rate, 512 x 512

// Aravis' own with 16 buffers is the reference of every target; its two floors say what holding every
// frame (a buffer each, as a series) and writing every frame (as a recording) cost on their own. The
// Octave run makes two calls in one session, the second grabbed straight into the output the first
// prepared: octaveAgain is no run of its own.
enum Contender {
    aravisOwn,
    aravisKept,
    aravisWritten,
    consoleSeries,
    consoleRecording,
    octaveSeries,
    octaveAgain,
    pythonSeries,
    pythonRecord,
    contenderCount
};
const char *const contenderNames[contenderCount] = {
    "Aravis' own, 16 buffers", "floor: Aravis', a buffer a frame kept", "floor: Aravis', each frame written",
    "console --frames N", "console --frames N --save x.tif", "Octave tavikmex_grab, the session's first",
    "Octave tavikmex_grab, the next call", "Python grab(frames=N)", "Python record(x.tif, N)"};

bool isReference(int contender) {
    return contender == aravisOwn || contender == aravisKept || contender == aravisWritten;
}

// Targets, beside the figures: of Aravis' own frame rate, and CPU a frame at most this many times its own.
const double rateTarget = 0.98;
const double cpuTarget = 1.5;
const int ringBuffers = 8;  // the recording's ring on a stream (core/stream_frames.h)

// What the benchmark is given: the programs, their folders, the camera and where files go.
struct Setup {
    std::string tavikGrab;
    std::string aravisStream;
    std::string scripts;   // bench/, with octave_stream_call.m and python_stream_call.py
    std::string octave;    // octave-cli, or empty: Octave left out
    std::string pluginDir; // the folder of tavikmex_grab.mex
    std::string python;    // the interpreter, or empty: Python left out
    std::string pythonDir; // the folder of the tavik_grab package
    std::string address;
    std::string outputDir; // where the recordings go (/dev/shm)
};

// One run's figures: whole-call seconds and CPU seconds, frames handed back, those whole, frames lost.
struct Figures {
    double seconds;
    double cpuSeconds;
    long got;
    long whole;
    unsigned long long lost;
};

// A contender's figures in one case over the rounds kept.
struct Results {
    bool measured;
    std::vector<double> seconds;
    std::vector<double> cpuSeconds;
    unsigned long long lost;
    long notWhole;
};

std::string settingsText(const StreamCase &streamCase) {
    return "Width=" + std::to_string(streamCase.width) + " Height=" + std::to_string(streamCase.height) +
           " PixelFormat=" + streamCase.format + " AcquisitionFrameRate=" + streamCase.rate;
}

std::vector<std::string> argumentsFor(const Setup &setup, Contender contender, const StreamCase &streamCase,
                                      int frames) {
    const std::string count = std::to_string(frames);
    const std::string settings = settingsText(streamCase);
    std::vector<std::string> console = {setup.tavikGrab, "--quiet", "--frames", count};
    std::string pair;
    for (char character : settings + " ") {  // each NAME=VALUE pair a --set
        if (character != ' ') {
            pair += character;
            continue;
        }
        console.insert(console.end(), {"--set", pair});
        pair.clear();
    }
    switch (contender) {
    case aravisOwn:
    case aravisKept:
    case aravisWritten: {
        std::vector<std::string> aravis = {setup.aravisStream};
        if (contender == aravisKept) {
            aravis.push_back("--keep");
        } else if (contender == aravisWritten) {
            aravis.insert(aravis.end(), {"--write", setup.outputDir + "/stream_benchmark_aravis.raw"});
        }
        aravis.insert(aravis.end(), {count, streamCase.rate, std::to_string(streamCase.width),
                                     std::to_string(streamCase.height), streamCase.format, setup.address});
        return aravis;
    }
    case consoleSeries:
        return console;
    case consoleRecording:
        console.insert(console.end(), {"--save", setup.outputDir + "/stream_benchmark_console.tif", "--overwrite"});
        return console;
    case octaveSeries:
        return {setup.octave, "--no-gui", "--norc", "--no-history", "--path", setup.scripts, "--path", setup.pluginDir,
                "--eval", "octave_stream_call (" + count + ", '" + settings + "')"};
    case pythonSeries:
        return {setup.python, setup.scripts + "/python_stream_call.py", "series", count, settings};
    case pythonRecord:
        return {setup.python, setup.scripts + "/python_stream_call.py", "record", count, settings,
                setup.outputDir + "/stream_benchmark_python.tif"};
    default:
        return {};
    }
}

// This process's environment with the camera named to our driver and the Python package on the path.
std::vector<char *> environmentFor(const Setup &setup, std::vector<std::string> *own) {
    std::vector<char *> environment;
    for (char **variable = environ; *variable != nullptr; ++variable) {
        if (strncmp(*variable, "QCAM_GENICAM=", 13) != 0 && strncmp(*variable, "PYTHONPATH=", 11) != 0) {
            environment.push_back(*variable);
        }
    }
    own->push_back("QCAM_GENICAM=interfaces=none;address=" + setup.address);
    own->push_back("PYTHONPATH=" + setup.pythonDir);
    for (std::string &variable : *own) {
        environment.push_back(&variable[0]);
    }
    environment.push_back(nullptr);
    return environment;
}

// The number after "label" in text, or fallback where text has none.
double numberAfter(const std::string &text, const char *label, double fallback) {
    size_t at = text.find(label);
    return at == std::string::npos ? fallback : strtod(text.c_str() + at + strlen(label), nullptr);
}

// The console's reports, one a frame: a frame is whole when the stream delivered it (an id) with
// errorCode 0. Its lost frames are what it says once ("N frames were lost during the ...").
void readConsoleReports(const std::string &output, Figures *figures) {
    const char *header = "tavikmex_grab -\n";
    for (size_t at = output.find(header); at != std::string::npos;) {
        size_t next = output.find(header, at + 1);
        std::string report = output.substr(at, next == std::string::npos ? next : next - at);
        ++figures->got;
        figures->whole += numberAfter(report, " origFrame.errorCode: ", -1) == 0 &&
                          numberAfter(report, " stream.frameId: ", 0) != 0;
        at = next;
    }
    if (output.find("tavik_grab: 1 frame was lost during the ") != std::string::npos) {
        figures->lost = 1;
    }
    size_t said = output.find(" frames were lost during the ");
    if (said != std::string::npos) {
        size_t start = output.rfind("tavik_grab: ", said);
        figures->lost = start == std::string::npos ? 0 : strtoull(output.c_str() + start + 12, nullptr, 10);
    }
}

// Figures printed by a call in an interpreter, after prefix: timed around the call alone, since the
// interpreter's start is no part of it.
Figures printedFigures(const std::string &output, const std::string &prefix) {
    auto number = [&](const char *label) { return numberAfter(output, (prefix + label).c_str(), 0); };
    return Figures{number("seconds: "), number("cpu: "), static_cast<long>(number("frames: ")),
                   static_cast<long>(number("whole: ")), static_cast<unsigned long long>(number("lost: "))};
}

// One run of a contender; figures[1] the Octave session's next call. False, with its output on stderr,
// when it did not hand back every frame.
bool runOnce(const Setup &setup, Contender contender, const StreamCase &streamCase, int frames,
             const char *outputPath, Figures figures[2], long *peakKib) {
    std::vector<std::string> arguments = argumentsFor(setup, contender, streamCase, frames);
    std::vector<std::string> own;
    std::vector<char *> environment = environmentFor(setup, &own);
    ProcessRun run = runIntoFile("stream_benchmark", arguments, environment.data(), outputPath);
    if (!run.started || !run.waited) {
        return false;
    }
    std::string output = readAll(outputPath);
    figures[0] = Figures{run.seconds, run.cpuSeconds, 0, 0, 0};
    figures[1] = Figures{};
    if (peakKib != nullptr) {
        *peakKib = run.peakKib;
    }
    int exitStatus = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
    bool ended = exitStatus == 0;
    if (isReference(contender)) {
        figures[0].got = static_cast<long>(numberAfter(output, "popped: ", 0));
        figures[0].whole = static_cast<long>(numberAfter(output, "whole: ", 0));
        figures[0].lost = static_cast<unsigned long long>(numberAfter(output, "lost: ", 0));
    } else if (contender == consoleSeries || contender == consoleRecording) {
        readConsoleReports(output, &figures[0]);
        ended = exitStatus == 0 || exitStatus == 3;  // 3: every frame reported, some grab failed
    } else if (contender == octaveSeries) {
        figures[0] = printedFigures(output, "first ");
        figures[1] = printedFigures(output, "again ");
        ended = ended && figures[1].got == frames;
    } else {
        figures[0] = printedFigures(output, "");
    }
    if (!ended || figures[0].got != frames) {
        fprintf(stderr, "stream_benchmark: %s, %s: exit %d, %ld of %d frames:\n%s\n", contenderNames[contender],
                streamCase.name, exitStatus, figures[0].got, frames, output.c_str());
        return false;
    }
    return true;
}

const char *verdict(bool met) {
    return met ? "met" : "missed";
}

int scaled(int frames, int percent) {
    int count = frames * percent / 100;
    return count < 2 ? 2 : count;
}

void printCase(const StreamCase &streamCase, int frames, const Results *results) {
    printf("\n-- %s: %d frames a call, at %s a second asked\n", streamCase.name, frames, streamCase.rate);
    printf("%-42s %9s %9s %19s %12s %7s %12s %19s %9s\n", "", "median s", "frames/s", "of Aravis' (0.98)",
           "lost, all", "failed", "CPU ms/frame", "of Aravis' (1.5)", "of floor");
    const Results &own = results[aravisOwn];
    double ownRate = frames / median(own.seconds);
    double ownCpu = median(own.cpuSeconds) / frames;
    for (int contender = 0; contender < contenderCount; ++contender) {
        const Results &result = results[contender];
        if (!result.measured) {
            printf("%-42s not measured (not built or not found)\n", contenderNames[contender]);
            continue;
        }
        double rate = frames / median(result.seconds);
        double cpu = median(result.cpuSeconds) / frames;
        printf("%-42s %8.3fs %9.1f", contenderNames[contender], median(result.seconds), rate);
        if (contender == aravisOwn) {
            printf(" %19s %12llu %7ld %12.3f %19s\n", "", result.lost, result.notWhole, cpu * 1e3, "");
            continue;
        }
        if (isReference(contender)) {  // a floor: no target of its own
            printf(" %12.3f %-6s %12llu %7ld %12.3f %12.2f\n", rate / ownRate, "", result.lost, result.notWhole,
                   cpu * 1e3, cpu / ownCpu);
            continue;
        }
        // The floor of what it does besides the acquisition: every frame held, or every frame written.
        const Results &floor = results[contender == consoleRecording || contender == pythonRecord ? aravisWritten
                                                                                                  : aravisKept];
        double floorCpu = median(floor.cpuSeconds) / frames;
        char lost[32];
        snprintf(lost, sizeof lost, "%llu %s", result.lost, verdict(result.lost <= own.lost));
        printf(" %12.3f %-6s %12s %7ld %12.3f %12.2f %-6s %9.2f\n", rate / ownRate,
               verdict(rate / ownRate >= rateTarget), lost, result.notWhole, cpu * 1e3, cpu / ownCpu,
               verdict(cpu / ownCpu <= cpuTarget), cpu / floorCpu);
    }
}

}  // namespace

// usage: stream_benchmark [--no-warm-up] ROUNDS PERCENT SHORT LONG TAVIK_GRAB ARAVIS_STREAM SCRIPTS
//                         OCTAVE|- PLUGIN_DIR PYTHON|- PYTHON_DIR CAMERA_ADDRESS OUTPUT_DIR
// Each case's contenders run in an order rotated every round, after a warm-up round that is dropped
// (--no-warm-up: none), each a process of its own; PERCENT of each case's frames (100: all). The
// console's and Aravis' own are timed as processes, as a user runs them; Octave's and Python's inside
// the interpreter, around the call. Aravis' floors write to OUTPUT_DIR as the recordings do. Then the console's recording of SHORT and of LONG frames, once
// each, for its peak memory beside that of its one-frame grab. Our driver comes from the loader's path.
int main(int argc, char **argv) {
    bool warmUp = !(argc > 1 && strcmp(argv[1], "--no-warm-up") == 0);
    if (!warmUp) {
        --argc;
        ++argv;
    }
    if (argc != 14 || atoi(argv[1]) < 1 || atoi(argv[2]) < 1 || atoi(argv[3]) < 1 || atoi(argv[4]) < 1) {
        fprintf(stderr, "usage: stream_benchmark [--no-warm-up] ROUNDS PERCENT SHORT LONG TAVIK_GRAB ARAVIS_STREAM "
                        "SCRIPTS OCTAVE|- PLUGIN_DIR PYTHON|- PYTHON_DIR CAMERA_ADDRESS OUTPUT_DIR\n");
        return 2;
    }
    const int rounds = atoi(argv[1]);
    const int percent = atoi(argv[2]);
    const int recordingFrames[2] = {atoi(argv[3]), atoi(argv[4])};
    Setup setup{argv[5], argv[6], argv[7], strcmp(argv[8], "-") == 0 ? "" : argv[8], argv[9],
                strcmp(argv[10], "-") == 0 ? "" : argv[10], argv[11], argv[12], argv[13]};
    char outputPath[] = "/tmp/stream_benchmark_XXXXXX";
    int outputFd = mkstemp(outputPath);
    if (outputFd < 0) {
        perror("stream_benchmark: mkstemp");
        return 1;
    }
    close(outputFd);

    static Results results[caseCount][contenderCount];
    for (int c = 0; c < caseCount; ++c) {
        for (int contender = 0; contender < contenderCount; ++contender) {
            bool python = contender == pythonSeries || contender == pythonRecord;
            bool octave = contender == octaveSeries || contender == octaveAgain;
            results[c][contender].measured = !(octave && setup.octave.empty()) && !(python && setup.python.empty());
        }
    }
    bool good = true;
    for (int round = warmUp ? -1 : 0; round < rounds && good; ++round) {  // round -1: the warm-up, dropped
        for (int c = 0; c < caseCount && good; ++c) {
            const int frames = scaled(streamCases[c].frames, percent);
            for (int turn = 0; turn < contenderCount && good; ++turn) {
                Contender contender = static_cast<Contender>(rotatedContender(turn, round, contenderCount));
                if (!results[c][contender].measured || contender == octaveAgain) {
                    continue;
                }
                Figures figures[2] = {};
                good = runOnce(setup, contender, streamCases[c], frames, outputPath, figures, nullptr);
                for (int call = 0; call < (contender == octaveSeries ? 2 : 1) && good && round >= 0; ++call) {
                    Results &result = results[c][call == 0 ? contender : octaveAgain];
                    result.seconds.push_back(figures[call].seconds);
                    result.cpuSeconds.push_back(figures[call].cpuSeconds);
                    result.lost += figures[call].lost;
                    result.notWhole += figures[call].got - figures[call].whole;
                }
            }
        }
    }
    // The recording's peak memory: the one-frame grab holds the open camera, its stream and one frame;
    // the recording's own memory is its peak above that, with that one frame.
    const StreamCase &memory = streamCases[memoryCase];
    const long frameKib = static_cast<long>(memory.width) * memory.height * memory.bytesPerPixel / 1024;
    long onePeakKib = 0;
    long recordingPeakKib[2] = {0, 0};
    if (good) {
        Figures figures[2] = {};
        good = runOnce(setup, consoleSeries, memory, 1, outputPath, figures, &onePeakKib);
        for (int k = 0; k < 2 && good; ++k) {
            good = runOnce(setup, consoleRecording, memory, recordingFrames[k], outputPath, figures,
                           &recordingPeakKib[k]);
        }
    }
    unlink(outputPath);
    unlink((setup.outputDir + "/stream_benchmark_console.tif").c_str());
    unlink((setup.outputDir + "/stream_benchmark_python.tif").c_str());
    unlink((setup.outputDir + "/stream_benchmark_aravis.raw").c_str());
    if (!good) {
        return 1;
    }

    printf("a process each; %d round%s, the order rotated every round%s; the frame rate over whole calls (open to "
           "close), lost frames summed over the rounds (ours: what the run says; Aravis' own: the gaps in its ids), "
           "failed: frames not whole, summed\n",
           rounds, rounds == 1 ? "" : "s", warmUp ? ", a warm-up round dropped" : "");
    for (int c = 0; c < caseCount; ++c) {
        printCase(streamCases[c], scaled(streamCases[c].frames, percent), results[c]);
    }
    printf("\n-- the console's recording, peak memory (%s, frames of %ld KiB; its ring %d frames, %ld KiB)\n",
           memory.name, frameKib, ringBuffers, ringBuffers * frameKib);
    printf("one frame (tavik_grab, no --frames): peak %ld KiB\n", onePeakKib);
    for (int k = 0; k < 2; ++k) {
        long ownKib = recordingPeakKib[k] - onePeakKib + frameKib;
        printf("--frames %d --save: peak %ld KiB; above the one frame's, with its frame: %ld KiB = %.1f frames "
               "(target: the ring plus at most two, %d frames: %s)\n",
               recordingFrames[k], recordingPeakKib[k], ownKib, static_cast<double>(ownKib) / frameKib, ringBuffers + 2,
               verdict(ownKib <= (ringBuffers + 2) * frameKib));
    }
    return 0;
}

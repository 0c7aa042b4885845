// The console's recording of a series to TIFF beside its floor (the same grabs, the same bytes
// written with plain write calls to the same file system), and the recording's peak memory.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console_grab.h"
#include "grab_sequence.h"

namespace {

double secondsNow() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A field of /proc/self/status in KiB (VmRSS, VmHWM).
long statusKib(const char *field) {
    FILE *status = fopen("/proc/self/status", "r");
    char line[256];
    long value = -1;
    size_t length = strlen(field);
    while (status != nullptr && fgets(line, sizeof line, status) != nullptr) {
        if (strncmp(line, field, length) == 0 && line[length] == ':') {
            value = strtol(line + length + 1, nullptr, 10);
        }
    }
    if (status != nullptr) {
        fclose(status);
    }
    return value;
}

// The peak resident size from here on: the kernel's high-water mark set back to what is resident.
void resetPeak() {
    int clear = open("/proc/self/clear_refs", O_WRONLY);
    if (clear >= 0) {
        if (write(clear, "5", 1) != 1) {
            perror("clear_refs");
        }
        close(clear);
    }
}

struct Measured {
    double seconds;
    long peakAboveKib;  // peak resident size during the run, above the resident size before it
    long long fileBytes;
};

// The floor's afterFrame: the frame's bytes to the file with one plain write.
struct FloorFile {
    int descriptor;
    size_t frameBytes;
    bool failed;
};
bool writeFloorFrame(void *context, const TakenFrame *taken) {
    FloorFile *file = static_cast<FloorFile *>(context);
    const char *bytes = static_cast<const char *>(taken->frame->pBuffer);
    size_t left = file->frameBytes;
    while (left > 0) {
        ssize_t written = write(file->descriptor, bytes, left);
        if (written <= 0) {
            file->failed = true;
            return false;
        }
        bytes += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

void *zeroedFromHeap(void *, size_t byteCount) {
    return calloc(byteCount, 1);
}
void ignoreFailure(void *, const char *) {}

// In a child of its own, so that each run starts from a driver not yet loaded and its own peak:
// the console's --frames N --save path (its reports to /dev/null), or the floor padded to the
// size of the recording's file.
Measured measureInChild(const char *settings, uint32_t frames, const std::string &path, bool floor,
                        long long floorBytes) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        perror("pipe");
        exit(1);
    }
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        setenv("QCAM_SIM", settings, 1);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDOUT_FILENO);
        unlink(path.c_str());
        Measured measured{};
        long before = statusKib("VmRSS");
        resetPeak();
        double started = secondsNow();
        if (floor) {
            FloorFile file{open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 0, false};
            GrabFrontEnd frontEnd{};
            frontEnd.sink = discardMessage;
            frontEnd.allocZeroed = zeroedFromHeap;
            frontEnd.fail = ignoreFailure;
            GrabRequest request{};
            request.frameCount = frames;
            request.progress = discardMessage;
            request.reuseOneFrameBuffer = true;
            request.afterFrame = writeFloorFrame;
            request.afterFrameContext = &file;
            CameraFrame frame{};
            GrabOutcome outcome{};
            // The frame's own bytes: the image size the driver gives.
            file.frameBytes = 0;
            bool handedBack = false;
            {
                // The image size is asked by the run itself; the afterFrame reads it from the outcome.
                struct Sized {
                    static bool first(void *context, const TakenFrame *taken) {
                        FloorFile *target = static_cast<FloorFile *>(context);
                        if (target->frameBytes == 0) {
                            target->frameBytes = taken->frame->bufferSize;
                        }
                        return writeFloorFrame(context, taken);
                    }
                };
                request.afterFrame = Sized::first;
                handedBack = runGrabSequence(&frontEnd, &request, &frame, &outcome);
            }
            struct stat status;
            fstat(file.descriptor, &status);
            // The recording's directories and descriptions, as plain bytes too.
            long long padding = floorBytes - static_cast<long long>(status.st_size);
            std::vector<char> zeros(4096);
            while (padding > 0) {
                size_t chunk = padding < 4096 ? static_cast<size_t>(padding) : zeros.size();
                if (write(file.descriptor, zeros.data(), chunk) <= 0) {
                    break;
                }
                padding -= static_cast<long long>(chunk);
            }
            close(file.descriptor);
            free(outcome.buffer);
            if (!handedBack || file.failed) {
                fprintf(stderr, "the floor's run failed\n");
                _exit(1);
            }
        } else {
            ConsoleOptions options{};
            options.frameCount = frames;
            options.quiet = true;
            options.savePath = path.c_str();
            const ConsoleHeap heap{calloc, free};
            int status = runConsoleGrabWith(&heap, &options);
            if (status != 0) {
                fprintf(stderr, "the recording ended with exit status %d\n", status);
                _exit(1);
            }
        }
        measured.seconds = secondsNow() - started;
        measured.peakAboveKib = statusKib("VmHWM") - before;
        struct stat status;
        measured.fileBytes = stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
        unlink(path.c_str());
        if (write(pipeEnds[1], &measured, sizeof measured) != static_cast<ssize_t>(sizeof measured)) {
            _exit(1);
        }
        _exit(0);
    }
    close(pipeEnds[1]);
    Measured measured{};
    ssize_t got = read(pipeEnds[0], &measured, sizeof measured);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != static_cast<ssize_t>(sizeof measured) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "a measurement failed\n");
        exit(1);
    }
    return measured;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

// usage: record_benchmark [ROUNDS [FOLDER [FRAMES [SMALL_FRAMES]]]]
int main(int argc, char **argv) {
    int rounds = argc > 1 ? atoi(argv[1]) : 5;
    std::string folder = argc > 2 ? argv[2] : ".";
    uint32_t frames = argc > 3 ? static_cast<uint32_t>(strtoul(argv[3], nullptr, 10)) : 1000;
    uint32_t smallFrames = argc > 4 ? static_cast<uint32_t>(strtoul(argv[4], nullptr, 10)) : 1000000;
    const char *large = "width=1392;height=1040;bits=16";
    const char *small = "width=4;height=3;bits=16";
    const double frameKib = 1392.0 * 1040 * 2 / 1024;
    const std::string path = folder + "/record_benchmark.tif";

    // The file's size for the floor, from one recording first, which also warms the page cache.
    // Then rounds of both, in an order that alternates, each after the disk has taken what the one
    // before it left in the page cache, so that neither pays for the other's writeback.
    Measured last = measureInChild(large, frames, path, false, 0);
    std::vector<double> recorded, floors;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            sync();
            if ((round + turn) % 2 == 0) {
                last = measureInChild(large, frames, path, false, 0);
                recorded.push_back(last.seconds);
            } else {
                floors.push_back(measureInChild(large, frames, path + ".floor", true, last.fileBytes).seconds);
            }
        }
    }
    double ours = median(recorded);
    double floor = median(floors);
    printf("recording %u frames of 1392 x 1040 at 16 bits (%.2f GB): %.3f s, %.0f frames/s\n", frames,
           static_cast<double>(last.fileBytes) / 1e9, ours, frames / ours);
    printf("floor, the same grabs and bytes with plain write calls:        %.3f s, %.0f frames/s\n", floor,
           frames / floor);
    double fastestOurs = *std::min_element(recorded.begin(), recorded.end());
    double fastestFloor = *std::min_element(floors.begin(), floors.end());
    printf("recording / floor: %.3f (target at most 1.10), medians of %d rounds, order alternated; "
           "fastest / fastest %.3f; recording %.3f to %.3f s, floor %.3f to %.3f s\n",
           ours / floor, rounds, fastestOurs / fastestFloor, fastestOurs,
           *std::max_element(recorded.begin(), recorded.end()), fastestFloor,
           *std::max_element(floors.begin(), floors.end()));

    Measured ten = measureInChild(large, 10, path, false, 0);
    printf("peak memory above the process's before the recording: %u frames %.2f frames (%ld KiB), "
           "10 frames %.2f frames (%ld KiB) (target at most 3 frames)\n",
           frames, last.peakAboveKib / frameKib, last.peakAboveKib, ten.peakAboveKib / frameKib, ten.peakAboveKib);
    Measured smallTen = measureInChild(small, 10, path, false, 0);
    Measured smallMany = measureInChild(small, smallFrames, path, false, 0);
    printf("peak memory of frames of 4 x 3: %u frames %ld KiB (%.1f s, file %.1f MB), 10 frames %ld KiB "
           "(flat in the number of records)\n",
           smallFrames, smallMany.peakAboveKib, smallMany.seconds, static_cast<double>(smallMany.fileBytes) / 1e6,
           smallTen.peakAboveKib);
    return 0;
}

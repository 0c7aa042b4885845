// Two fake cameras streaming at once through the core, each its own session on its own thread: every
// frame is its own camera's (8 bits from the first, 16 from the second), and each counts its own losses.
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <thread>
#include <vector>

#include "camera_session.h"

namespace {

// A request for zero bytes becomes one byte, because calloc may answer a zero size with null,
// which would look like running out of memory.
void *allocZeroed(void *, size_t byteCount) {
    return calloc(byteCount > 0 ? byteCount : 1, 1);
}

void printFailure(void *, const char *message) {
    printf("%s", message);
}

int printNothing(const char *, ...) {
    return 0;
}

// One camera's expectations and tallies. Each watch is written by the one thread running takeFor
// on it, so the counters need no lock; main reads them after the join.
struct CameraWatch {
    uint32_t position;
    uint16_t bits;             // every frame's, as its camera's pixel format gives
    CameraSession *session;
    uint64_t frames;
    uint64_t otherBits;        // frames of another depth: another camera's
    uint64_t failed;
    uint64_t lost;             // the taken frames' lostBefore
    uint64_t idsOutOfOrder;
    SessionStreamState state;  // at the stop
};

// Takes frames until the time is up, alternating between waiting for a frame and emptying what has
// arrived. The clock is read only between those rounds.
void takeFor(CameraWatch *watch, double seconds) {
    // The extra byte keeps data() pointing at real storage even if the image size is 0.
    std::vector<unsigned char> pixels(cameraSessionImageSize(watch->session) + 1);
    SessionFrame record{};
    uint64_t lastId = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (waitForCameraSessionFrames(watch->session, 1, 100) == 0) {
            continue;
        }
        while (takeCameraSessionFrames(watch->session, 1, &record, pixels.data()) == 1) {
            ++watch->frames;
            watch->failed += record.status != qerrSuccess ? 1 : 0;
            watch->lost += record.stamp.lostBefore;
            // Depth is compared on successful frames only, so a failed frame counts as failed and
            // not also as another camera's.
            if (record.status == qerrSuccess) {
                watch->otherBits += record.frame.bits != watch->bits ? 1 : 0;
            }
            // Equal ids count as well as falling ones, and lastId starts at 0, so a first id of 0
            // counts too. Ids 1, 2, 2, 5 give one: the gap before 5 is no disorder.
            watch->idsOutOfOrder += record.stamp.frameId <= lastId ? 1 : 0;
            lastId = record.stamp.frameId;
        }
    }
}

bool check(const char *what, bool good) {
    printf("%s: %s\n", good ? "ok" : "FAILED", what);
    return good;
}

}  // namespace

// usage: two_camera_streams SECONDS LOSSY
// The cameras as QCAM_GENICAM lists them: the first Mono8, the second Mono16; LOSSY 1 when the second
// loses packets (and so frames) and the first does not. Both are set to 20 frames a second.
int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: two_camera_streams SECONDS LOSSY\n");
        return 2;
    }
    const double seconds = atof(argv[1]);
    const bool lossy = atoi(argv[2]) == 1;
    GrabFrontEnd frontEnd{};
    frontEnd.sink = printf;
    frontEnd.allocZeroed = allocZeroed;
    frontEnd.fail = printFailure;
    CameraWatch watches[2] = {{0, 8, nullptr, 0, 0, 0, 0, 0, {}}, {1, 16, nullptr, 0, 0, 0, 0, 0, {}}};
    // Both sessions are opened before either stream starts, so the two cameras are held side by
    // side.
    for (CameraWatch &watch : watches) {
        GrabRequest request{};
        request.choice = chooseListPosition;
        request.cameraPosition = watch.position;
        request.progress = printNothing;
        request.settings = "AcquisitionFrameRate=20";
        GrabOutcome outcome{};
        watch.session = openCameraSession(&frontEnd, &request, &outcome);
        if (watch.session == nullptr) {
            printf("FAILED: camera %u did not open\n", watch.position + 1);
            // The first camera may already be open when the second fails.
            closeEveryCameraSession();
            return 1;
        }
    }
    bool good = true;
    for (CameraWatch &watch : watches) {
        SessionStreamOptions options{};
        options.ringFrames = 64;
        SessionFailure failure{};
        // check stands left of && so that it runs even when good is already false; the other way
        // round, an earlier failure would skip starting this stream.
        good = check("a stream started", startCameraSessionStream(watch.session, &options, &failure)) && good;
    }
    std::thread second(takeFor, &watches[1], seconds);
    takeFor(&watches[0], seconds);
    // Both watches are complete only after this join.
    second.join();
    for (CameraWatch &watch : watches) {
        // The stop fills in watch.state, which the report and the loss check below read, so it
        // comes before them.
        stopCameraSessionStream(watch.session, &watch.state);
        good = check("closed", closeCameraSession(watch.session, printf) == qerrSuccess) && good;
        printf("camera %u: %llu frames (%llu failed), %llu lost before them; the stream: %llu delivered, %llu lost "
               "by the camera, %llu dropped by the ring, streamed %d\n",
               watch.position + 1, static_cast<unsigned long long>(watch.frames),
               static_cast<unsigned long long>(watch.failed), static_cast<unsigned long long>(watch.lost),
               static_cast<unsigned long long>(watch.state.delivered),
               static_cast<unsigned long long>(watch.state.lostByCamera),
               static_cast<unsigned long long>(watch.state.droppedByRing), watch.state.streamed ? 1 : 0);
        // Half the set rate is enough: 10 seconds at 20 frames a second would give 200 frames, and
        // 100 pass.
        good = check("its frames came, at about the camera's rate", watch.frames >= seconds * 20 / 2) && good;
        // At least one frame must have succeeded, or otherBits would be 0 merely because nothing
        // was compared.
        good = check("every whole frame its own camera's depth", watch.frames > watch.failed && watch.otherBits == 0) &&
               good;
        good = check("frame ids only grow", watch.idsOutOfOrder == 0) && good;
        // Not an equality: frames lost after the last one taken have no later frame whose
        // lostBefore could report them.
        good = check("its losses are its stream's own", watch.lost <= watch.state.lostByCamera + watch.state.droppedByRing) &&
               good;
    }
    const uint64_t firstLosses = watches[0].lost + watches[0].failed;
    const uint64_t secondLosses = watches[1].lost + watches[1].failed;
    good = check("the first camera lost nothing", firstLosses == 0) && good;
    // Without LOSSY the second camera's losses are printed but not judged.
    if (lossy) {
        good = check("the lossy second camera's losses counted as its own", secondLosses > 0) && good;
    }
    good = check("no session left open", openCameraSessionCount() == 0) && good;
    return good ? 0 : 1;
}

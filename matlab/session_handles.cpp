// The table of the plug-in's open sessions by handle, one entry a camera.
#include "session_handles.h"

#include <chrono>

namespace {

struct SessionEntry {
    uint64_t handle;  // 0: a free entry
    CameraSession *session;
    bool returned;
    uint64_t lastPeeked;
};

SessionEntry entries[cameraSessionCapacity];

// The handles of one load: its epoch above the low bits, which count the sessions opened. The epoch is
// the time of the load's first open, in milliseconds of the system's steady clock, so that a handle
// of an earlier load (before a clear of the plug-in) is none of this load's.
const unsigned countBits = 20;
const uint64_t epochLimit = uint64_t{1} << (53 - countBits);
uint64_t epoch = 0;
uint64_t opened = 0;

uint64_t newHandle() {
    if (epoch == 0) {
        auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        epoch = static_cast<uint64_t>(milliseconds.count()) % (epochLimit - 1) + 1;
    }
    opened = opened % ((uint64_t{1} << countBits) - 1) + 1;
    return epoch << countBits | opened;
}

SessionEntry *entryOf(uint64_t handle) {
    for (SessionEntry &entry : entries) {
        if (handle != 0 && entry.handle == handle) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

uint64_t keepSession(CameraSession *session) {
    SessionEntry *free = nullptr;
    for (SessionEntry &entry : entries) {
        if (entry.handle == 0) {
            free = &entry;
            break;
        }
    }
    if (free == nullptr) {
        return 0;
    }
    uint64_t handle = newHandle();
    // A count wrapped past a session still open would give its handle twice: the next is taken.
    while (entryOf(handle) != nullptr) {
        handle = newHandle();
    }
    *free = SessionEntry{handle, session, false, 0};
    return handle;
}

void markSessionReturned(uint64_t handle) {
    SessionEntry *entry = entryOf(handle);
    if (entry != nullptr) {
        entry->returned = true;
    }
}

CameraSession *sessionOfHandle(uint64_t handle) {
    SessionEntry *entry = entryOf(handle);
    return entry != nullptr && entry->returned ? entry->session : nullptr;
}

uint64_t lastPeekedSequence(uint64_t handle) {
    SessionEntry *entry = entryOf(handle);
    return entry != nullptr ? entry->lastPeeked : 0;
}

void rememberPeekedSequence(uint64_t handle, uint64_t sequence) {
    SessionEntry *entry = entryOf(handle);
    if (entry != nullptr) {
        entry->lastPeeked = sequence;
    }
}

void forgetSession(uint64_t handle) {
    SessionEntry *entry = entryOf(handle);
    if (entry != nullptr) {
        *entry = SessionEntry{};
    }
}

void closeUnreturnedSessions(void) {
    for (SessionEntry &entry : entries) {
        if (entry.handle != 0 && !entry.returned) {
            closeCameraSession(entry.session, nullptr);
            entry = SessionEntry{};
        }
    }
}

uint32_t closeEverySession(void) {
    uint32_t closed = 0;
    for (SessionEntry &entry : entries) {
        if (entry.handle != 0) {
            closeCameraSession(entry.session, nullptr);
            entry = SessionEntry{};
            ++closed;
        }
    }
    // None the table lacks should be open; any that were would hold a camera and a thread past the unload.
    return closed + closeEveryCameraSession();
}

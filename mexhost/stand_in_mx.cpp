// The stand-in host's matrix half (libmx): zeroed matrices, tracked allocations, and the record of
// a call that both halves write.
#include "stand_in_host.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Plays the matrix half of a host: makes matrices, hands out and takes back zeroed blocks, and
// notes what a plug-in asked for. An allocation request first writes its event letter into the one
// shared record, then consults the one-shot refusals or the byte limit, so a refused request still
// shows in the event order. standInCallGateway clears the record, while the block table, refusals
// and byte limit carry over from call to call.
struct StandInMatrix {
    mxClassID classId;
    size_t rows;
    size_t columns;
    size_t bytes;
    unsigned char *data;
};

namespace {

StandInRecord record;
bool refuseNextMatrix = false;
bool refuseNextCalloc = false;
// SIZE_MAX means no limit; a limit once set stays until changed, whereas a refusal is used up by
// the next request.
size_t matrixByteLimit = SIZE_MAX;

enum { maxTrackedBlocks = 64 };
void *liveBlocks[maxTrackedBlocks];

size_t elementSizeOf(mxClassID classId) {
    switch (classId) {
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
        return 1;
    case mxINT16_CLASS:
    case mxUINT16_CLASS:
        return 2;
    case mxINT32_CLASS:
    case mxUINT32_CLASS:
        return 4;
    default:
        return 8;
    }
}

}  // namespace

extern "C" {

StandInRecord *standInRecordInProgress(void) {
    return &record;
}

void standInAddEvent(char event) {
    // The array has one place beyond standInMaxEvents for the terminator; events after the 64th
    // are dropped, while the counters go on.
    if (record.eventCount < standInMaxEvents) {
        record.events[record.eventCount++] = event;
        record.events[record.eventCount] = '\0';
    }
}

void standInAppendText(char *text, const char *piece) {
    size_t used = strlen(text);
    // One byte is held back for the terminator: with 4090 characters used, room is 5, so a piece
    // of 10 is cut to 5 and the terminator lands at index 4095.
    size_t room = standInMaxText - 1 - used;
    size_t length = strlen(piece);
    memcpy(text + used, piece, length < room ? length : room);
    text[used + (length < room ? length : room)] = '\0';
}

void *mxCalloc(size_t count, size_t elementSize) {
    standInAddEvent('C');
    record.lastCallocCount = count;
    if (refuseNextCalloc) {
        refuseNextCalloc = false;
        return nullptr;
    }
    // Zero is raised to 1 because calloc may answer null for zero bytes, which would look like a
    // refusal.
    void *block = calloc(count > 0 ? count : 1, elementSize > 0 ? elementSize : 1);
    if (block == nullptr) {
        return nullptr;
    }
    for (void *&slot : liveBlocks) {
        if (slot == nullptr) {
            slot = block;
            break;
        }
    }
    ++record.allocations;
    ++record.liveBlocks;
    return block;
}

void mxFree(void *block) {
    for (void *&slot : liveBlocks) {
        // Empty slots are null too: without the null test, mxFree of null would match one and
        // count as a release.
        if (block != nullptr && slot == block) {
            slot = nullptr;
            free(block);
            standInAddEvent('F');
            ++record.releases;
            --record.liveBlocks;
            return;
        }
    }
    standInAddEvent('X');
    ++record.invalidReleases;
}

mxArray *mxCreateNumericMatrix(mwSize rows, mwSize columns, mxClassID classId, mxComplexity) {
    standInAddEvent('M');
    if (refuseNextMatrix) {
        refuseNextMatrix = false;
        return nullptr;
    }
    size_t elementSize = elementSizeOf(classId);
    // Dividing keeps the check itself from overflowing, and the columns test keeps it from
    // dividing by zero. A 3 by 4 mxUINT16_CLASS matrix passes and takes 3 * 4 * 2 = 24 bytes.
    if (columns != 0 && rows > SIZE_MAX / columns / elementSize) {
        return nullptr;
    }
    size_t bytes = rows * columns * elementSize;
    if (bytes > matrixByteLimit) {
        return nullptr;
    }
    unsigned char *data = static_cast<unsigned char *>(calloc(bytes > 0 ? bytes : 1, 1));
    StandInMatrix *matrix = static_cast<StandInMatrix *>(malloc(sizeof(StandInMatrix)));
    if (data == nullptr || matrix == nullptr) {
        free(data);
        free(matrix);
        return nullptr;
    }
    *matrix = StandInMatrix{classId, rows, columns, bytes, data};
    return matrix;
}

double *mxGetPr(const mxArray *matrix) {
    standInAddEvent('G');
    return reinterpret_cast<double *>(matrix->data);
}

const StandInRecord *standInLastCall(void) {
    return &record;
}

int standInMatrixClass(const mxArray *matrix) {
    return matrix->classId;
}
size_t standInMatrixRows(const mxArray *matrix) {
    return matrix->rows;
}
size_t standInMatrixColumns(const mxArray *matrix) {
    return matrix->columns;
}
size_t standInMatrixBytes(const mxArray *matrix) {
    return matrix->bytes;
}
const unsigned char *standInMatrixData(const mxArray *matrix) {
    return matrix->data;
}

void standInDestroyMatrix(mxArray *matrix) {
    if (matrix != nullptr) {
        free(matrix->data);
        free(matrix);
    }
}

void standInRefuseNextMatrix(void) {
    refuseNextMatrix = true;
}

void standInRefuseNextCalloc(void) {
    refuseNextCalloc = true;
}

void standInLimitMatrixBytes(size_t limit) {
    matrixByteLimit = limit;
}

}  // extern "C"

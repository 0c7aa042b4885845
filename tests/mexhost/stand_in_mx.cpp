// The stand-in host's matrix half (libmx): matrices, structs and tracked allocations that end the
// call when memory runs out, and the record of a call that both halves write.
#include "stand_in_private.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// A numeric matrix holds its bytes in data; a struct holds, element after element, one value per
// field in fieldValues (null for a field not set), and its field names.
struct StandInMatrix {
    mxClassID classId;
    size_t rows;
    size_t columns;
    // The newCallMatrix and newInput helpers set this to 1; a creator with a third dimension
    // overwrites it afterwards.
    size_t pages;
    // The size asked for, not the size allocated: data has at least one byte behind it even when
    // this is 0, so data is non-null for an empty matrix and for a struct.
    size_t bytes;
    unsigned char *data;
    // Stays 0 until a struct's creator fills it in, so a matrix without fields passes through
    // standInDestroyMatrix with no slots to walk.
    int fieldCount;
    char **fieldNames;
    mxArray **fieldValues;
};

namespace {

StandInRecord record;
// Allocations still granted before one fails: 0 makes the next request fail, -1 switches the
// countdown off. It is not part of the record, so it carries over from one call to the next.
int allocationsBeforeRunningOut = -1;
void (*eventObserver)(char) = nullptr;
size_t matrixByteLimit = SIZE_MAX;
bool fillUninitialised = true;
// Set by standInCallGateway while a gateway runs and null otherwise. It jumps out of the call, so
// code that runs out of memory here has no failure value to return.
void (*endCall)(void) = nullptr;

// What the current call holds of the host's memory, which the host takes back when the call ends.
enum { maxTracked = 64 };
// In both tables a null entry is a free slot. A call that needs a 65th block or matrix at once is
// ended as out of memory.
void *liveBlocks[maxTracked];
mxArray *callMatrices[maxTracked];

// The host's class number for single, which mex.h leaves out as the plug-in makes no such matrix;
// an input of any class may still be one.
const mxClassID singleClass = static_cast<mxClassID>(7);

size_t elementSizeOf(mxClassID classId) {
    // Tested ahead of the switch because mex.h has no enumerator for it; it would otherwise fall
    // to the default and count 8 bytes.
    if (classId == singleClass) {
        return 4;
    }
    switch (classId) {
    case mxLOGICAL_CLASS:
    case mxCHAR_CLASS:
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

// Copies the bytes out instead of casting the pointer, as data is a plain byte buffer. 64-bit
// integers beyond 2^53 may be rounded in the double.
template <typename Element>
double scalarOf(const unsigned char *data) {
    Element value;
    memcpy(&value, data, sizeof value);
    return static_cast<double>(value);
}

// The classes whose elements are numbers, characters or truth values; the others hold no bytes here.
bool holdsElements(mxClassID classId) {
    // Relies on the class numbers running without a break from double to uint64, with single's 7
    // among them.
    return classId == mxLOGICAL_CLASS || classId == mxCHAR_CLASS ||
           (classId >= mxDOUBLE_CLASS && classId <= mxUINT64_CLASS);
}

// Takes the first free slot and returns false when the table is full; the item then still belongs
// to the caller, who must free it.
bool track(void **table, void *item) {
    for (int k = 0; k < maxTracked; ++k) {
        if (table[k] == nullptr) {
            table[k] = item;
            return true;
        }
    }
    return false;
}

// True when item was in the table; it is then no longer there.
bool untrack(void **table, void *item) {
    for (int k = 0; k < maxTracked; ++k) {
        // The null test matters: a null item would otherwise match the first free slot and be
        // reported as found.
        if (item != nullptr && table[k] == item) {
            table[k] = nullptr;
            return true;
        }
    }
    return false;
}

const unsigned char uninitialisedByte = 0xA5;

// A matrix made in this call, which the host frees when the call ends unless it is returned. Zeroed,
// or for an uninitialised matrix filled with a pattern, so that a plug-in that leaves bytes unwritten
// shows it rather than reading zeros by luck.
mxArray *newCallMatrix(mxClassID classId, size_t rows, size_t columns, size_t bytes, bool zeroed = true) {
    // malloc(0) and calloc(0, 1) may return null, which the check below would take for a failure.
    size_t room = bytes > 0 ? bytes : 1;
    unsigned char *data = static_cast<unsigned char *>(zeroed ? calloc(room, 1) : malloc(room));
    StandInMatrix *matrix = static_cast<StandInMatrix *>(malloc(sizeof(StandInMatrix)));
    // track comes last, so a matrix enters the table only once both allocations have succeeded. On
    // failure both are freed before the call is ended, since the jump out skips anything after it.
    if (data == nullptr || matrix == nullptr || !track(reinterpret_cast<void **>(callMatrices), matrix)) {
        free(data);
        free(matrix);
        standInEndCallOutOfMemory(bytes);
    }
    if (!zeroed && fillUninitialised) {
        // Covers the counted bytes only; the spare byte of an empty matrix is left alone.
        memset(data, uninitialisedByte, bytes);
    }
    *matrix = StandInMatrix{classId, rows, columns, 1, bytes, data, 0, nullptr, nullptr};
    return matrix;
}

mxArray *createNumericMatrix(mwSize rows, mwSize columns, mxClassID classId, bool zeroed, mwSize pages = 1) {
    size_t elementSize = elementSizeOf(classId);
    // Dividing avoids the overflow a multiplication would hide. With a 64-bit size_t, 2^32 by 2^32
    // doubles give SIZE_MAX / 2^32 / 8 = 536870911, which is less than 2^32 rows, so the call ends
    // instead of wrapping to a small size.
    if (columns != 0 && rows > SIZE_MAX / columns / elementSize) {
        standInEndCallOutOfMemory(SIZE_MAX);
    }
    size_t pageBytes = rows * columns * elementSize;
    if (pages != 0 && pageBytes > SIZE_MAX / pages) {
        standInEndCallOutOfMemory(SIZE_MAX);
    }
    size_t bytes = pageBytes * pages;
    // Comes after the overflow checks and before the limit: a size that cannot be counted is not
    // recorded as a request, while one over the limit is.
    standInAskForMemory(bytes);
    if (bytes > matrixByteLimit) {
        standInEndCallOutOfMemory(bytes);
    }
    mxArray *matrix = newCallMatrix(classId, rows, columns, bytes, zeroed);
    matrix->pages = pages;
    return matrix;
}

// An input: made outside any call, so neither counted nor freed by one.
mxArray *newInput(mxClassID classId, size_t rows, size_t columns, const void *bytes, size_t byteCount) {
    StandInMatrix *matrix = static_cast<StandInMatrix *>(malloc(sizeof(StandInMatrix)));
    unsigned char *data = static_cast<unsigned char *>(malloc(byteCount > 0 ? byteCount : 1));
    if (matrix == nullptr || data == nullptr) {
        fprintf(stderr, "stand-in host: no memory for an input\n");
        // Ending a call is no way out here, because inputs are made when none is running.
        abort();
    }
    // The input has its own copy, so the caller's buffer need not outlive this function.
    memcpy(data, bytes, byteCount);
    *matrix = StandInMatrix{classId, rows, columns, 1, byteCount, data, 0, nullptr, nullptr};
    return matrix;
}

void *allocateBlock(size_t bytes, bool zeroed) {
    // Asked first, so that a run-out planned by the test strikes before anything is allocated.
    standInAskForMemory(bytes);
    void *block = zeroed ? calloc(bytes > 0 ? bytes : 1, 1) : malloc(bytes > 0 ? bytes : 1);
    if (block == nullptr || !track(liveBlocks, block)) {
        // Reached with a null block, which free ignores, or with a real one that found no room in
        // the table.
        free(block);
        standInEndCallOutOfMemory(bytes);
    }
    // Counted only after success: a failed request shows up in allocationRequests but not in
    // allocations.
    ++record.allocations;
    ++record.liveBlocks;
    return block;
}

}  // namespace

extern "C" {

// Each allocation the host grants passes through here before it is made, printing included. After
// standInRunOutAfter(2) the first two requests take the countdown to 1 and 0, and the third ends
// the call.
void standInAskForMemory(size_t bytes) {
    ++record.allocationRequests;
    if (allocationsBeforeRunningOut == 0) {
        // Switched off before the call ends, as control does not come back here. The failure thus
        // strikes once, and a following call gets its memory normally.
        allocationsBeforeRunningOut = -1;
        standInEndCallOutOfMemory(bytes);
    }
    if (allocationsBeforeRunningOut > 0) {
        --allocationsBeforeRunningOut;
    }
}

StandInRecord *standInRecordInProgress(void) {
    return &record;
}

void standInAddEvent(char event) {
    // The observer runs before the event is stored, so the record it can read does not hold this
    // event yet. It is still told of events that no longer fit in the record.
    if (eventObserver != nullptr) {
        eventObserver(event);
    }
    // From the 129th event on nothing is stored and eventCount stays at 128; the array's extra
    // character holds the terminator.
    if (record.eventCount < standInMaxEvents) {
        record.events[record.eventCount++] = event;
        record.events[record.eventCount] = '\0';
    }
}

void standInAppendText(char *text, const char *piece) {
    // text must be a terminated buffer of standInMaxText characters, as the record's printed and
    // errorText are; standInBeginCall makes both empty.
    size_t used = strlen(text);
    // One character is kept for the terminator. With 8190 used the room is 1, so a five-character
    // piece adds its first character and the terminator goes to index 8191, the last.
    size_t room = standInMaxText - 1 - used;
    size_t length = strlen(piece);
    memcpy(text + used, piece, length < room ? length : room);
    text[used + (length < room ? length : room)] = '\0';
}

void standInSetCallEnder(void (*ender)(void)) {
    endCall = ender;
}

// Octave's words for it; MATLAB says "Out of memory." Either way the call ends here.
void standInEndCallOutOfMemory(size_t bytes) {
    char text[96];
    snprintf(text, sizeof text, "failed to allocate %lu bytes of memory\n", static_cast<unsigned long>(bytes));
    standInAddEvent('O');
    // Must be set before the jump: standInFinishCall reads it to decide whether unreturned
    // matrices count as stray.
    record.ranOutOfMemory = 1;
    standInAppendText(record.errorText, text);
    if (endCall != nullptr) {
        endCall();
    }
    fprintf(stderr, "stand-in host: out of memory outside a gateway call: %s", text);
    abort();
}

void standInBeginCall(void) {
    // Clears only the record. The tables were emptied by standInFinishCall, and the countdown, the
    // matrix limit, the fill setting and the observer stay as the test set them.
    record = StandInRecord{};
}

void standInFinishCall(int returned, int outputCount, mxArray *outputs[]) {
    // Frees directly rather than through mxFree, so record.liveBlocks keeps the number of blocks
    // the plug-in had left.
    for (void *&block : liveBlocks) {
        free(block);
        block = nullptr;
    }
    for (mxArray *&matrix : callMatrices) {
        if (matrix == nullptr) {
            continue;
        }
        bool inSlot = false;
        for (int k = 0; k < outputCount; ++k) {
            // Looks through the saved slots only; a matrix found in two of them is still handled
            // once.
            inSlot = inSlot || outputs[k] == matrix;
        }
        // A host that ran out of memory ended the call where it stood; what the plug-in made until
        // then is the host's to free, as real hosts do.
        if (!inSlot && !record.ranOutOfMemory) {
            ++record.strayMatrices;
        }
        // After a normal return the matrices in slots go to the caller. After an error they are
        // freed too, and standInCallGateway then restores the slots, so no dangling pointer is
        // left in them.
        if (!returned || !inSlot) {
            // Values set into a struct left the table in mxSetFieldByNumber, so they are freed
            // with their struct and not met again in this loop.
            standInDestroyMatrix(matrix);
        }
        matrix = nullptr;
    }
}

void *mxCalloc(size_t count, size_t elementSize) {
    // Recorded before the attempt, so a failing allocation reads as 'C' followed by 'O'.
    standInAddEvent('C');
    // The first test also guards the division. An element size of 0 gives a block of 0 bytes, for
    // which allocateBlock still returns a pointer.
    if (elementSize != 0 && count > SIZE_MAX / elementSize) {
        standInEndCallOutOfMemory(SIZE_MAX);
    }
    return allocateBlock(count * elementSize, true);
}

void *mxMalloc(size_t byteCount) {
    standInAddEvent('A');
    return allocateBlock(byteCount, false);
}

void mxFree(void *block) {
    // Only blocks in the table reach free. A null pointer, a matrix or a block already released
    // falls through to 'X' and is counted, without touching the heap.
    for (void *&slot : liveBlocks) {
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

// The complexity argument is ignored: the matrix is real whatever is asked.
mxArray *mxCreateNumericMatrix(mwSize rows, mwSize columns, mxClassID classId, mxComplexity) {
    standInAddEvent('M');
    return createNumericMatrix(rows, columns, classId, true);
}

// An array of any dimensions as rows, columns and pages: those past the third are folded into it,
// which is all the plug-in ever makes.
static mxArray *createNumericArray(mwSize dimensionCount, const mwSize *dimensions, mxClassID classId, bool zeroed) {
    // Missing dimensions count as 1. Dimensions 4, 3, 2, 5 become 4 rows, 3 columns and 2 x 5 = 10
    // pages.
    mwSize sizes[3] = {dimensionCount > 0 ? dimensions[0] : 1, dimensionCount > 1 ? dimensions[1] : 1, 1};
    for (mwSize k = 2; k < dimensionCount; ++k) {
        if (dimensions[k] != 0 && sizes[2] > SIZE_MAX / dimensions[k]) {
            standInEndCallOutOfMemory(SIZE_MAX);
        }
        sizes[2] *= dimensions[k];
    }
    return createNumericMatrix(sizes[0], sizes[1], classId, zeroed, sizes[2]);
}

mxArray *mxCreateNumericArray(mwSize dimensionCount, const mwSize *dimensions, mxClassID classId, mxComplexity) {
    standInAddEvent('M');
    return createNumericArray(dimensionCount, dimensions, classId, true);
}

#ifndef STAND_IN_WITHOUT_UNINIT_MATRIX
// Has its own event letter so that a test can tell which kind of matrix the plug-in asked for.
// With STAND_IN_WITHOUT_UNINIT_MATRIX defined, the host lacks both this function and the array
// one.
mxArray *mxCreateUninitNumericMatrix(mwSize rows, mwSize columns, mxClassID classId, mxComplexity) {
    standInAddEvent('N');
    return createNumericMatrix(rows, columns, classId, false);
}

mxArray *mxCreateUninitNumericArray(mwSize dimensionCount, const mwSize *dimensions, mxClassID classId, mxComplexity) {
    standInAddEvent('N');
    return createNumericArray(dimensionCount, dimensions, classId, false);
}
#endif

bool mxIsChar(const mxArray *matrix) {
    return matrix->classId == mxCHAR_CLASS;
}

bool mxIsNumeric(const mxArray *matrix) {
    return matrix->classId >= mxDOUBLE_CLASS && matrix->classId <= mxUINT64_CLASS;  // single included
}

bool mxIsLogical(const mxArray *matrix) {
    return matrix->classId == mxLOGICAL_CLASS;
}

bool mxIsComplex(const mxArray *) {
    return false;  // the stand-in makes no complex matrices
}

size_t mxGetNumberOfElements(const mxArray *matrix) {
    return matrix->rows * matrix->columns * matrix->pages;
}

size_t mxGetM(const mxArray *matrix) {
    return matrix->rows;
}

double mxGetScalar(const mxArray *matrix) {
    // An empty matrix gives 0 here, before the cases below could read bytes it does not have.
    if (mxGetNumberOfElements(matrix) == 0 || matrix->data == nullptr) {
        return 0;
    }
    const unsigned char *data = matrix->data;
    switch (matrix->classId) {
    case mxDOUBLE_CLASS: {
        double value;
        memcpy(&value, data, sizeof value);
        return value;
    }
    case mxLOGICAL_CLASS:
    case mxCHAR_CLASS:
    case mxUINT8_CLASS:
        return data[0];
    case mxINT8_CLASS:
        // The bytes are stored unsigned, so the cast brings back the sign: 0xFF reads as -1, not
        // 255.
        return static_cast<signed char>(data[0]);
    case mxINT16_CLASS:
        return scalarOf<int16_t>(data);
    case mxUINT16_CLASS:
        return scalarOf<uint16_t>(data);
    case mxINT32_CLASS:
        return scalarOf<int32_t>(data);
    case mxUINT32_CLASS:
        return scalarOf<uint32_t>(data);
    case mxINT64_CLASS:
        return static_cast<double>(scalarOf<int64_t>(data));
    case mxUINT64_CLASS:
        return static_cast<double>(scalarOf<uint64_t>(data));
    default:
        // single, or a struct, cell or function handle, which have no numeric element
        return matrix->classId == singleClass ? scalarOf<float>(data) : 0;
    }
}

mxClassID mxGetClassID(const mxArray *matrix) {
    return matrix->classId;
}

// As the real hosts: the elements of a matrix that has any, null for an empty one or a struct.
void *mxGetData(const mxArray *matrix) {
    return holdsElements(matrix->classId) && matrix->bytes > 0 ? matrix->data : nullptr;
}

int mxGetString(const mxArray *matrix, char *text, mwSize length) {
    // Without room for a terminator nothing can be written, and length - 1 below would wrap round.
    if (length == 0) {
        return 1;
    }
    // Leaves an empty string in text when the matrix turns out not to be a char array.
    text[0] = '\0';
    if (matrix->classId != mxCHAR_CLASS) {
        return 1;
    }
    size_t characters = mxGetNumberOfElements(matrix);
    // Text that does not fit is cut and reported by returning 1: "Frames" into a buffer of 4 gives
    // "Fra". Several rows come out in storage order, column after column.
    size_t copied = characters < length - 1 ? characters : length - 1;
    memcpy(text, matrix->data, copied);
    text[copied] = '\0';
    return copied < characters ? 1 : 0;
}

bool mxIsStruct(const mxArray *matrix) {
    return matrix->classId == mxSTRUCT_CLASS;
}

int mxGetNumberOfFields(const mxArray *matrix) {
    return matrix->classId == mxSTRUCT_CLASS ? matrix->fieldCount : 0;
}

const char *mxGetFieldNameByNumber(const mxArray *matrix, int fieldNumber) {
    if (matrix->classId != mxSTRUCT_CLASS || fieldNumber < 0 || fieldNumber >= matrix->fieldCount) {
        return nullptr;
    }
    return matrix->fieldNames[fieldNumber];
}

mxArray *mxGetFieldByNumber(const mxArray *matrix, mwIndex index, int fieldNumber) {
    // A wrong index or field number gives null, as an unset field does, so the caller cannot tell
    // them apart.
    if (matrix->classId != mxSTRUCT_CLASS || fieldNumber < 0 || fieldNumber >= matrix->fieldCount ||
        index >= matrix->rows * matrix->columns) {
        return nullptr;
    }
    // Values lie element by element: with 3 fields, field 1 of element 2 is at 2 x 3 + 1 = 7. The
    // struct still owns the value returned.
    return matrix->fieldValues[index * static_cast<size_t>(matrix->fieldCount) + fieldNumber];
}

// Builds a 1-by-1 struct as an input. The names are copied but the values are taken over:
// standInDestroyMatrix on the struct frees them, so the caller must not free them as well.
mxArray *standInCreateStruct(int fieldCount, const char *const *fieldNames, mxArray *const *values) {
    mxArray *matrix = newInput(mxSTRUCT_CLASS, 1, 1, "", 0);
    size_t fields = fieldCount > 0 ? static_cast<size_t>(fieldCount) : 0;
    matrix->fieldCount = static_cast<int>(fields);
    matrix->fieldNames = static_cast<char **>(calloc(fields > 0 ? fields : 1, sizeof(char *)));
    matrix->fieldValues = static_cast<mxArray **>(calloc(fields > 0 ? fields : 1, sizeof(mxArray *)));
    if (matrix->fieldNames == nullptr || matrix->fieldValues == nullptr) {
        fprintf(stderr, "stand-in host: no memory for an input\n");
        abort();
    }
    for (size_t k = 0; k < fields; ++k) {
        matrix->fieldNames[k] = strdup(fieldNames[k]);
        matrix->fieldValues[k] = values[k];
        if (matrix->fieldNames[k] == nullptr) {
            fprintf(stderr, "stand-in host: no memory for an input\n");
            abort();
        }
    }
    return matrix;
}

mxArray *standInCreateString(const char *text) {
    // The terminator is not stored. Empty text gives a 1-by-0 array, whereas mxCreateString makes
    // a 0-by-0 one.
    return newInput(mxCHAR_CLASS, 1, strlen(text), text, strlen(text));
}

mxArray *standInCreateCharMatrix(size_t rows, size_t columns, const char *columnMajor) {
    return newInput(mxCHAR_CLASS, rows, columns, columnMajor, rows * columns);
}

mxArray *standInCreateDouble(double value) {
    return newInput(mxDOUBLE_CLASS, 1, 1, &value, sizeof value);
}

mxArray *standInCreateLogical(int value) {
    unsigned char byte = value != 0 ? 1 : 0;
    return newInput(mxLOGICAL_CLASS, 1, 1, &byte, 1);
}

size_t standInArrayBytes(mxClassID classId, size_t rows, size_t columns, size_t pages) {
    // Zero dimensions are settled first, so an empty array counts as 0 bytes even when another
    // dimension is huge.
    if (!holdsElements(classId) || rows == 0 || columns == 0 || pages == 0) {
        return 0;
    }
    size_t bytes = elementSizeOf(classId);
    const size_t dimensions[] = {rows, columns, pages};
    for (size_t dimension : dimensions) {
        // With a 64-bit size_t, doubles of 2^31 x 2^31 x 4 reach 2^34 bytes after the rows; that
        // exceeds SIZE_MAX / 2^31 = 2^33 - 1, so the columns are refused before they can wrap.
        if (dimension != 0 && bytes > SIZE_MAX / dimension) {
            return SIZE_MAX;
        }
        bytes *= dimension;
    }
    return bytes;
}

mxArray *standInCreateArray(mxClassID classId, size_t rows, size_t columns, size_t pages, const void *data) {
    size_t bytes = standInArrayBytes(classId, rows, columns, pages);
    // Aborts rather than reporting, so a caller with arbitrary dimensions has to ask
    // standInArrayBytes first.
    if (bytes == SIZE_MAX) {
        fprintf(stderr, "stand-in host: an input too large to hold\n");
        abort();
    }
    mxArray *input = newInput(classId, rows, columns, data, bytes);
    input->pages = pages;
    return input;
}

mxArray *mxCreateDoubleScalar(double value) {
    standInAddEvent('V');
    // Counts as one request, but standInLimitMatrixBytes does not apply: that limit is checked for
    // numeric matrices and arrays only.
    standInAskForMemory(sizeof value);
    mxArray *scalar = newCallMatrix(mxDOUBLE_CLASS, 1, 1, sizeof value);
    memcpy(scalar->data, &value, sizeof value);
    return scalar;
}

mxArray *mxCreateString(const char *text) {
    standInAddEvent('W');
    size_t length = strlen(text);
    standInAskForMemory(length);
    mxArray *string = newCallMatrix(mxCHAR_CLASS, length > 0 ? 1 : 0, length, length);
    memcpy(string->data, text, length);
    return string;
}

mxArray *mxCreateStructMatrix(mwSize rows, mwSize columns, int fieldCount, const char **fieldNames) {
    standInAddEvent('S');
    size_t fields = fieldCount > 0 ? static_cast<size_t>(fieldCount) : 0;
    if (columns != 0 && fields != 0 && rows > SIZE_MAX / columns / fields / sizeof(mxArray *)) {
        standInEndCallOutOfMemory(SIZE_MAX);
    }
    size_t slots = rows * columns * fields;
    // The whole struct is one request; its arrays and the copies of its names are not counted
    // separately.
    standInAskForMemory(slots * sizeof(mxArray *));
    // In the table before its arrays exist, with fieldCount still 0, so that if an allocation
    // below fails standInFinishCall can destroy it half built.
    mxArray *matrix = newCallMatrix(mxSTRUCT_CLASS, rows, columns, 0);
    matrix->fieldValues = static_cast<mxArray **>(calloc(slots > 0 ? slots : 1, sizeof(mxArray *)));
    matrix->fieldNames = static_cast<char **>(calloc(fields > 0 ? fields : 1, sizeof(char *)));
    if (matrix->fieldValues == nullptr || matrix->fieldNames == nullptr) {
        standInEndCallOutOfMemory(slots * sizeof(mxArray *));  // the call's matrices, this one too, are freed
    }
    // Set before the names are copied: the entries not reached yet are null from calloc, which
    // free accepts, so a failure in the loop still releases the names already made.
    matrix->fieldCount = static_cast<int>(fields);
    for (size_t k = 0; k < fields; ++k) {
        size_t length = strlen(fieldNames[k]) + 1;
        matrix->fieldNames[k] = static_cast<char *>(malloc(length));
        if (matrix->fieldNames[k] == nullptr) {
            standInEndCallOutOfMemory(length);
        }
        memcpy(matrix->fieldNames[k], fieldNames[k], length);
    }
    return matrix;
}

void mxSetFieldByNumber(mxArray *structMatrix, mwIndex index, int fieldNumber, mxArray *value) {
    standInAddEvent('T');
    bool fieldExists = structMatrix != nullptr && structMatrix->classId == mxSTRUCT_CLASS &&
                       index < structMatrix->rows * structMatrix->columns && fieldNumber >= 0 &&
                       fieldNumber < structMatrix->fieldCount;
    // Only a matrix of this call that nothing holds yet can become the struct's; taking it out of the
    // call's matrices is what keeps the host from freeing it at the end of the call.
    if (!fieldExists || value == structMatrix ||
        (value != nullptr && !untrack(reinterpret_cast<void **>(callMatrices), value))) {
        // The value has not left the table, since untrack runs last and only for a valid field. It
        // remains the call's to return or free. An input, or a value already held by another
        // struct, is refused here because it is not in the table, so no value gets two owners.
        ++record.invalidFieldSets;
        return;
    }
    mxArray *&slot = structMatrix->fieldValues[index * static_cast<size_t>(structMatrix->fieldCount) + fieldNumber];
    // The value it replaces is not freed, as in the real hosts: it is the call's again, and stray.
    if (slot != nullptr && !track(reinterpret_cast<void **>(callMatrices), slot)) {
        // The new value has just vacated a slot for the old one, so this happens only when a field
        // is cleared with null while the table is full.
        standInDestroyMatrix(slot);
    }
    slot = value;
}

void mxDestroyArray(mxArray *matrix) {
    standInAddEvent('D');
    // Taken out of the table first, or standInFinishCall would free the matrix a second time.
    // Whether it was found is ignored.
    untrack(reinterpret_cast<void **>(callMatrices), matrix);
    standInDestroyMatrix(matrix);
}

double *mxGetPr(const mxArray *matrix) {
    standInAddEvent('G');
    // Unlike mxGetData, this checks neither class nor size: an empty matrix gives a non-null
    // pointer to no elements.
    return reinterpret_cast<double *>(matrix->data);
}

// The pointer is to the one shared record, which the next gateway call clears; copy out what must
// outlast it.
const StandInRecord *standInLastCall(void) {
    return &record;
}

// This and the queries below record no event, so a test can inspect a matrix without changing the
// record.
int standInMatrixClass(const mxArray *matrix) {
    return matrix->classId;
}
size_t standInMatrixRows(const mxArray *matrix) {
    return matrix->rows;
}
size_t standInMatrixColumns(const mxArray *matrix) {
    return matrix->columns;
}
size_t standInMatrixPages(const mxArray *matrix) {
    return matrix->pages;
}
size_t standInMatrixBytes(const mxArray *matrix) {
    return matrix->bytes;
}
const unsigned char *standInMatrixData(const mxArray *matrix) {
    return matrix->data;
}

int standInStructFieldCount(const mxArray *structMatrix) {
    return structMatrix->fieldCount;
}
const char *standInStructFieldName(const mxArray *structMatrix, int fieldNumber) {
    return structMatrix->fieldNames[fieldNumber];
}
const mxArray *standInStructField(const mxArray *structMatrix, int fieldNumber) {
    // The first element's values come first, so the field number alone is the index. It is not
    // checked here or in the two neighbouring functions and must be in range.
    return structMatrix->fieldValues[fieldNumber];
}
const mxArray *standInStructElementField(const mxArray *structMatrix, size_t index, int fieldNumber) {
    return structMatrix->fieldValues[index * static_cast<size_t>(structMatrix->fieldCount) + fieldNumber];
}
double standInScalarValue(const mxArray *matrix) {
    double value = 0;
    // Takes the bytes as those of a double without converting by class, so it suits double
    // scalars; mxGetScalar converts. Shorter data leaves the remaining bytes of value zero.
    memcpy(&value, matrix->data, matrix->bytes < sizeof value ? matrix->bytes : sizeof value);
    return value;
}

// Frees a matrix with everything it holds, structs within structs by recursion. It does not touch
// callMatrices, so a matrix of the running call must be taken out of that table by whoever calls
// this.
void standInDestroyMatrix(mxArray *matrix) {
    if (matrix == nullptr) {
        return;
    }
    if (matrix->fieldValues != nullptr) {
        size_t slots = matrix->rows * matrix->columns * static_cast<size_t>(matrix->fieldCount);
        for (size_t k = 0; k < slots; ++k) {
            standInDestroyMatrix(matrix->fieldValues[k]);
        }
    }
    if (matrix->fieldNames != nullptr) {
        for (int k = 0; k < matrix->fieldCount; ++k) {
            free(matrix->fieldNames[k]);
        }
    }
    free(matrix->fieldValues);
    free(matrix->fieldNames);
    free(matrix->data);
    free(matrix);
}

void standInRunOutAfter(int allocations) {
    // Any negative count becomes -1, the one value standInAskForMemory leaves alone.
    allocationsBeforeRunningOut = allocations < 0 ? -1 : allocations;
}

void standInObserveEvents(void (*observer)(char event)) {
    // Null stops the observing; until then the observer stays in place across calls.
    eventObserver = observer;
}

void standInFillUninitialised(int fill) {
    fillUninitialised = fill != 0;
}

void standInLimitMatrixBytes(size_t limit) {
    // A matrix of exactly this size is still granted. The limit holds for later calls too, until
    // SIZE_MAX lifts it.
    matrixByteLimit = limit;
}

}  // extern "C"

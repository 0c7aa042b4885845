// Turns a series of frames, or a frame in the image layout, into the plug-in's output matrix.
#ifndef TAVIK_MATLAB_SERIES_MATRIX_H
#define TAVIK_MATLAB_SERIES_MATRIX_H

#include <stdint.h>

#include "output_matrix.h"

// What a run handed back: frameCount records and grab statuses, and the one buffer they were
// grabbed into, frame k's part at k x allocatedSize.
struct SeriesFrames {
    const CameraFrame *frames;
    const QCam_Err *grabStatuses;
    uint32_t frameCount;
    uint32_t allocatedSize;
    const unsigned char *buffer;
    // Told, after each frame is copied out, how many of the buffer's leading bytes will not be read
    // again, so that their memory can go back while the rest is copied. Null: nothing is told.
    void (*copiedBelow)(size_t byteCount);
};

// Stores in outputSlot the frames as one array of the reference frame's geometry: the first frame
// whose grab worked (the first frame when none did; a failed grab fills in no geometry to go by).
// Width-by-height-by-n of the depth's signed class, or in the image layout height-by-width-by-n of
// its unsigned class, the image upright; two-dimensional for one frame. A frame whose grab failed
// leaves its slice zero; a frame of another width, height or depth too, and is named in
// "tavik_grab: Frame K differs from the first.". A depth above 64 bits or an impossible size gives
// an empty matrix and its message, as for one frame. The prepared matrix serves when the driver
// wrote into it and it has the geometry (prepared is then emptied). False when the host gave back no
// matrix instead of ending the call. *returned as for outputFrameMatrix; never in the image layout,
// which no prepared matrix serves.
bool outputSeriesMatrix(const SeriesFrames *series, bool imageLayout, PreparedMatrix *prepared, mxArray **outputSlot,
                        MatrixGeometry *returned);

// Moves the pixelCount leading pixels of a frame of width x height elements of elementSize bytes,
// row after row in source, into slice as a height-by-width matrix (the image upright): the image
// layout's copy. The rest of slice is left as it was.
void transposeFrameInto(unsigned char *slice, const unsigned char *source, size_t width, size_t height,
                        uint32_t elementSize, size_t pixelCount);

#endif

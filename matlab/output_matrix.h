// Turns the grabbed frame into the plug-in's output matrix, into a matrix made before the grab
// when the frame fits it.
#ifndef TAVIK_MATLAB_OUTPUT_MATRIX_H
#define TAVIK_MATLAB_OUTPUT_MATRIX_H

#include "mex.h"
#include "qcam_driver.h"

// The shape and class of a frame matrix, and its data size in bytes.
struct MatrixGeometry {
    mwSize rows;
    mwSize columns;
    mxClassID classId;
    size_t dataSize;
};

// A matrix made before the grab for the driver to write into; matrix null when there is none.
struct PreparedMatrix {
    mxArray *matrix;
    unsigned char *data;
    MatrixGeometry geometry;
    bool hostZeroed;  // a host without uninitialised matrices zeroed it when it made it
};

// Makes a matrix of the geometry, uninitialised where the host can, and touches none of it: it is
// advised and zeroed only once a frame of its size is to be written into it (zeroPreparedMatrix),
// so that one that does not serve costs no pass over its memory. Host calls that can end the call:
// only while no camera is open. matrix null when the host gave none.
PreparedMatrix prepareMatrix(const MatrixGeometry *geometry);

// Advises the prepared matrix's data into huge pages when large and zeroes it, unless the host
// zeroed it already, and gives it as the grab's buffer. No host call: for while the camera is open.
void *zeroPreparedMatrix(PreparedMatrix *prepared);

// Destroys the prepared matrix, if there is one, and empties the record.
void discardPreparedMatrix(PreparedMatrix *prepared);

// Stores in outputSlot a width-by-height signed matrix holding the buffer's leading bytes: the
// prepared matrix itself when the driver wrote into it and the frame has its geometry (prepared is
// then emptied), else a new one. allocatedSize is what the buffer really holds. False when the host
// gave back no matrix instead of ending the call (the slot is then untouched). *returned is the
// geometry of a stored matrix that holds bytes, worth preparing for the next call; dataSize 0 when
// there is none. An unusable prepared matrix is left for the caller to destroy; the pixels' buffer
// is the caller's to release either way.
bool outputFrameMatrix(const CameraFrame *frame, uint32_t allocatedSize, PreparedMatrix *prepared,
                       mxArray **outputSlot, MatrixGeometry *returned);

#endif

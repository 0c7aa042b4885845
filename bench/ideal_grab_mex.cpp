// ideal_grab(WIDTH, HEIGHT[, N]): the copy-free ideal of a grab, for the benchmark only. It creates the
// WIDTH-by-HEIGHT(-by-N) int16 array first and has the driver fill it in place, frame k into slice k,
// between one open and one close: no buffer, no copy, no text.
#include "mex.h"

#include "qcam_driver.h"

void mexFunction(int, mxArray *outputs[], int inputCount, const mxArray *inputs[]) {
    if (inputCount != 2 && inputCount != 3) {
        mexErrMsgTxt("ideal_grab: give the width, the height and optionally the number of frames\n");
    }
    mwSize width = static_cast<mwSize>(mxGetScalar(inputs[0]));
    mwSize height = static_cast<mwSize>(mxGetScalar(inputs[1]));
    mwSize frames = inputCount == 3 ? static_cast<mwSize>(mxGetScalar(inputs[2])) : 1;
    QCam_LoadDriver();  // 0 the first time, 7 after
    CameraListEntry cameras[qcamListCapacity];
    uint32_t count = qcamListCapacity;
    QCam_Handle handle = 0;
    uint32_t imageSize = 0;
    if (QCam_ListCameras(cameras, &count) != 0 || count == 0 || QCam_OpenCamera(cameras[0].cameraId, &handle) != 0) {
        mexErrMsgTxt("ideal_grab: no camera to open\n");
    }
    QCam_GetInfo(handle, qcamInfoImageSize, &imageSize);
    const mwSize dimensions[3] = {width, height, frames};
    mxArray *matrix = mxCreateNumericArray(frames > 1 ? 3 : 2, dimensions, mxINT16_CLASS, mxREAL);
    const uint32_t frameBytes = static_cast<uint32_t>(width * height * 2);
    QCam_Err status = 0;
    for (mwSize k = 0; k < frames && status == 0; ++k) {
        CameraFrame frame{};
        frame.pBuffer = static_cast<char *>(mxGetData(matrix)) + k * frameBytes;
        frame.bufferSize = frameBytes;
        status = QCam_GrabFrame(handle, &frame);
        if (frame.bufferSize < imageSize) {
            status = -1;
        }
    }
    QCam_CloseCamera(handle);
    outputs[0] = matrix;
    if (status != 0) {
        mexErrMsgTxt("ideal_grab: the grab failed; is the frame WIDTH x HEIGHT of 16 bits?\n");
    }
}

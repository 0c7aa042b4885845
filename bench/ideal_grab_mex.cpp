// ideal_grab(WIDTH, HEIGHT): the copy-free ideal of a grab, for the benchmark only. It creates the
// WIDTH-by-HEIGHT int16 matrix first and has the driver fill it in place: no buffer, no copy, no text.
#include "mex.h"

#include "qcam_driver.h"

void mexFunction(int, mxArray *outputs[], int inputCount, const mxArray *inputs[]) {
    if (inputCount != 2) {
        mexErrMsgTxt("ideal_grab: give the width and the height\n");
    }
    mwSize width = static_cast<mwSize>(mxGetScalar(inputs[0]));
    mwSize height = static_cast<mwSize>(mxGetScalar(inputs[1]));
    QCam_LoadDriver();  // 0 the first time, 7 after
    CameraListEntry cameras[qcamListCapacity];
    uint32_t count = qcamListCapacity;
    QCam_Handle handle = 0;
    uint32_t imageSize = 0;
    if (QCam_ListCameras(cameras, &count) != 0 || count == 0 || QCam_OpenCamera(cameras[0].cameraId, &handle) != 0) {
        mexErrMsgTxt("ideal_grab: no camera to open\n");
    }
    QCam_GetInfo(handle, qcamInfoImageSize, &imageSize);
    mxArray *matrix = mxCreateNumericMatrix(width, height, mxINT16_CLASS, mxREAL);
    CameraFrame frame{};
    frame.pBuffer = mxGetData(matrix);
    frame.bufferSize = static_cast<uint32_t>(width * height * 2);
    QCam_Err status = QCam_GrabFrame(handle, &frame);
    QCam_CloseCamera(handle);
    outputs[0] = matrix;
    if (status != 0 || frame.bufferSize < imageSize) {
        mexErrMsgTxt("ideal_grab: the grab failed; is the frame WIDTH x HEIGHT of 16 bits?\n");
    }
}

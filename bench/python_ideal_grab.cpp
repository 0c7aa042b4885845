// _tavik_ideal_grab.grab_into(ARRAY): the copy-free ideal of a grab in Python, for the benchmark only.
// The caller makes the zeroed array (numpy.zeros); the driver writes the frame into it, with the GIL
// released as tavik_grab.grab releases it. No text, no record, no second buffer.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "qcam_driver.h"

namespace py = pybind11;

namespace {

void grabInto(py::array array) {
    if (!(array.flags() & py::array::c_style) || !array.writeable()) {
        throw py::value_error("grab_into: give a writeable C-contiguous array");
    }
    void *data = array.mutable_data();
    uint32_t bytes = static_cast<uint32_t>(array.nbytes());
    QCam_Err status = 0;
    uint32_t imageSize = 0;
    bool opened = false;
    {
        py::gil_scoped_release released;
        QCam_LoadDriver();  // 0 the first time, 7 after
        CameraListEntry cameras[qcamListCapacity] = {};
        uint32_t count = qcamListCapacity;
        QCam_Handle handle = 0;
        if (QCam_ListCameras(cameras, &count) == 0 && count > 0 && QCam_OpenCamera(cameras[0].cameraId, &handle) == 0) {
            opened = true;
            QCam_GetInfo(handle, qcamInfoImageSize, &imageSize);
            CameraFrame frame{};
            frame.pBuffer = data;
            frame.bufferSize = bytes;
            status = QCam_GrabFrame(handle, &frame);
            QCam_CloseCamera(handle);
        }
    }
    if (!opened) {
        throw std::runtime_error("grab_into: no camera to open");
    }
    if (status != 0 || bytes < imageSize) {
        throw std::runtime_error("grab_into: the grab failed; does the array hold the whole frame?");
    }
}

}  // namespace

PYBIND11_MODULE(_tavik_ideal_grab, module) {
    module.def("grab_into", &grabInto, py::arg("array"));
}

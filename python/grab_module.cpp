// The extension module _tavik_grab: the bindings of the functions the package calls, each in the file of its purpose.
#include <pybind11/pybind11.h>

#include <pthread.h>

#include "driver_query.h"
#include "grab_frames.h"
#include "request_check.h"
#include "run_lock.h"
#include "session_calls.h"
#include "settings_checks.h"
#include "tavik_version.h"
#ifdef TAVIK_HAVE_FRAMEFILE
#include "frame_saving.h"
#include "record_frames.h"
#endif

namespace py = pybind11;

// Runs once, when Python first imports the module, and fills it with the functions and values the
// package uses. The fork handler is registered first, then the functions are bound by name to
// their C++ implementations, and the version and field names are set as attributes. The recording
// and saving functions are bound only where TAVIK_HAVE_FRAMEFILE is defined, so without it the
// module has no such attributes.
PYBIND11_MODULE(_tavik_grab, module) {
    module.doc() = "The grab sequence of tavik_grab for Python; use the package tavik_grab, not this module.";
    // A child forked while another thread grabbed inherits runLock held by a thread it does not have:
    // it must refuse to grab rather than wait for good.
    pthread_atfork(nullptr, nullptr, afterForkInChild);
    // Each py::arg names the C++ parameter at the same place, so their order must follow runGrab's
    // signature: "frames" is its frameCount. A call that leaves out session and timeout_ms gets
    // the one-call grab.
    module.def("run_grab", &runGrab, py::arg("position"), py::arg("unique_id"), py::arg("frames"), py::arg("list_only"),
               py::arg("progress_wanted"), py::arg("as_series"), py::arg("stream"), py::arg("settings"), py::arg("emit"),
               py::arg("session") = 0, py::arg("timeout_ms") = 0);
    module.def("open_session", &openSession, py::arg("position"), py::arg("unique_id"), py::arg("settings"),
               py::arg("progress_wanted"), py::arg("emit"));
    module.def("close_session", &closeSession, py::arg("session"), py::arg("emit"));
    module.def("close_every_session", &closeEverySession);
    module.def("end_session_waits", &endSessionWaits);
    module.def("start_stream", &startSessionStream, py::arg("session"), py::arg("ring_frames"), py::arg("stream"));
    module.def("stop_stream", &stopSessionStream, py::arg("session"));
    module.def("stream_state", &sessionStreamState, py::arg("session"));
    module.def("take_frames", &takeSessionFrames, py::arg("session"), py::arg("count"), py::arg("timeout_ms"));
    module.def("peek_frame", &peekSessionFrame, py::arg("session"), py::arg("after_sequence"), py::arg("timeout_ms"));
    module.def("get_feature", &getSessionFeature, py::arg("session"), py::arg("name"));
    module.def("set_features", &setSessionFeatures, py::arg("session"), py::arg("settings"));
    module.def("list_features", &listSessionFeatures, py::arg("session"));
    module.def("execute_feature", &executeSessionFeature, py::arg("session"), py::arg("name"));
    module.def("driver_info", &driverInfo, py::arg("emit"));
    module.def("setting_refusal", &settingRefusal, py::arg("name"), py::arg("value"));
    module.def("settings_text_refusal", &settingsTextRefusal, py::arg("text"));
    module.def("request_refusal", &requestRefusal, py::arg("given"));
    module.def("command_line_refusal", &commandLineRefusal, py::arg("options"));
    module.attr("__version__") = TAVIK_VERSION_TEXT;
    // Built once at import from the table that frameTuple also walks, so name k here belongs to
    // value k of every record.
    module.attr("FRAME_INFO_FIELDS") = frameInfoFieldNames();
#ifdef TAVIK_HAVE_FRAMEFILE
    // The order differs from run_grab's: path and overwrite follow frames, and settings comes
    // after progress.
    module.def("run_record", &runRecord, py::arg("position"), py::arg("unique_id"), py::arg("frames"), py::arg("path"),
               py::arg("overwrite"), py::arg("progress_wanted"), py::arg("emit"), py::arg("progress"),
               py::arg("settings"), py::arg("stream"), py::arg("session") = 0, py::arg("timeout_ms") = 0);
    module.def("check_save", &checkSave, py::arg("path"), py::arg("frames"), py::arg("overwrite"));
    // Here "frames" is the list of arrays, while in check_save and run_record it is a count.
    module.def("save_frames", &saveFrames, py::arg("path"), py::arg("frames"), py::arg("infos"), py::arg("overwrite"));
#endif
}

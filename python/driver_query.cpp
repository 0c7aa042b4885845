// tavik_grab.driver_info: the driver loaded, as a grab loads it, to say which it is.
#include "driver_query.h"

#include <new>
#include <string>

#include "driver_identity.h"
#include "run_ends.h"
#include "run_lock.h"

namespace py = pybind11;

namespace {

// What the query runs under the lock.
struct QueryUnderLock {
    DriverIdentity *identity;
    QCam_Err status;
};

void queryUnderLock(void *context) {
    QueryUnderLock *query = static_cast<QueryUnderLock *>(context);
    query->status = loadAndIdentifyDriver(failureSink, query->identity);
}

}  // namespace

py::dict driverInfo(const py::object &emit) {
    refuseInsideRecording();
    py::dict result;
    if (forkedDuringGrab()) {
        result["status"] = py::none();
        result["message"] = forkedMessage;
        result["path"] = "";
        result["name"] = "";
        return result;
    }
    DriverIdentity identity;  // on the stack: each call its own, whatever other threads run
    GrabTexts texts{};
    OwnedTexts ownedTexts{&texts};
    QueryUnderLock query{&identity, qerrSuccess};
    if (!runLockedWithTexts(1, queryUnderLock, &query, &texts)) {
        throw std::bad_alloc();
    }
    const QCam_Err status = query.status;
    result["status"] = status;
    result["message"] = status != qerrSuccess ? withoutLineEnd(grabFailureMessage(grabStepLoad)) : std::string();
    result["path"] = py::str(identity.path);
    result["name"] = py::str(identity.name);
    flushMessages(&texts, emit);
    return result;
}

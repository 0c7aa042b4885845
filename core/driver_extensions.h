// The optional functions a driver may add beside the vendor's six operations, and their lookup.
#ifndef TAVIK_CORE_DRIVER_EXTENSIONS_H
#define TAVIK_CORE_DRIVER_EXTENSIONS_H

#include <stddef.h>
#include <stdint.h>

#include "qcam_driver.h"

// The vendor's library has none of these, and a driver with only the six operations behaves exactly as
// before. Their names carry no QCam_ prefix, so that no library is ever taken for having them because
// of a name of the vendor's. The lookup binds them in the library that provides QCam_LoadDriver.

// Applies features to an open camera, in the order given. settings is one text of NAME=VALUE pairs
// separated by one or more spaces (the form Aravis reads with arv_device_set_features_from_string);
// names are the camera's own feature names, values as the user gave them; a text of spaces alone sets
// nothing. Answers a driver status: 0 when every feature was set; otherwise the first failure's
// status, with message (messageSize bytes, terminated within them; nothing written when messageSize
// is 0) naming the feature that failed and the driver's reason, as "NAME: reason". Features before the
// failed one stay set, the ones after are not tried, and all of them stay on the camera after the
// close. 8 before the load, 2 for a handle that names no open camera or a null settings. The grab
// calls it once, after the open and before the image-size query, so that a feature that changes the
// frame's size is seen; the caller treats the message as untrusted text of at most messageSize bytes.
#define TAVIK_DRIVER_APPLY_SETTINGS_NAME "TavikDriver_ApplySettings"
typedef QCam_Err(QCAM_API *TavikDriverApplySettings)(QCam_Handle handle, const char *settings, char *message,
                                                     uint32_t messageSize);

// Names the driver in a short text, such as its kind and version ("tavik_grab simulated camera driver
// 1.0.0"); the text lives as long as the library and may be read before QCam_LoadDriver.
#define TAVIK_DRIVER_NAME_NAME "TavikDriver_Name"
typedef const char *(QCAM_API *TavikDriverName)(void);

// A continuous acquisition (a stream): the camera started once and kept running, its frames landing
// in buffers the caller gives, several in flight, so that no frame waits for the caller to ask for
// it. The four functions come together: a driver has all of them or none, and a driver without them
// grabs one frame at a time through QCam_GrabFrame as before. Every buffer is the caller's memory, at
// least bufferSize bytes, given with StreamStart or StreamQueue and not touched by the caller until
// StreamTake hands it back (or StreamStop or QCam_CloseCamera ends the stream, which gives every
// buffer back). A handle has at most one stream; QCam_GrabFrame on it answers qerrBusy meanwhile.
// Before QCam_LoadDriver each of the four answers 8, as the six operations do.

// One frame taken from a stream.
struct StreamFrame {
    // The record as QCam_GrabFrame fills it, pBuffer and bufferSize those of the buffer handed back.
    struct CameraFrame frame;
    // The frame's own status: 0, or what QCam_GrabFrame would have answered for such a frame (lost
    // packets: qerrLostSync, the buffer's pixels partly written). The buffer is handed back either way.
    QCam_Err status;
    uint32_t reserved0;
    // The camera's id of this frame, counted on past the camera's own width where its ids wrap: a
    // GigE Vision camera's 16-bit block ids go from 65535 to 1, and the id after 65535 is 65536 here,
    // the skipped 0 being no lost frame. Ids of one stream only grow.
    uint64_t frameId;
    // When the camera took the frame, in nanoseconds of the camera's own clock (or the driver's, where
    // the camera gives none); 0 when neither can say.
    uint64_t timeStampNs;
    // Frames the camera sent since the previous frame taken from this stream (since the start, for the
    // first) that no buffer received: dropped for want of a queued buffer, or lost on the way.
    uint64_t lostBefore;
    uint32_t reserved[4];
};

// Starts a stream on an open camera: the bufferCount buffers (at least 1) of bufferSize bytes each
// queued, in that order, then the camera's acquisition started in its continuous mode. bufferSize
// at least the image size (QCam_GetInfo's qcamInfoImageSize), else qerrBufferTooSmall. Answers 0, or
// the failure's status with nothing started and every buffer the caller's again: 2 for a handle that
// names no open camera, null buffers or a count of 0, qerrBusy for a stream already running.
#define TAVIK_DRIVER_STREAM_START_NAME "TavikDriver_StreamStart"
typedef QCam_Err(QCAM_API *TavikDriverStreamStart)(QCam_Handle handle, void *const *buffers, uint32_t bufferCount,
                                                   uint32_t bufferSize);

// Queues one more buffer of the stream's bufferSize: one handed back by StreamTake, or a new one. A
// frame that comes while no buffer is queued is lost and counted in the next frame's lostBefore.
// qerrNotStreaming without a stream, 2 for a null buffer.
#define TAVIK_DRIVER_STREAM_QUEUE_NAME "TavikDriver_StreamQueue"
typedef QCam_Err(QCAM_API *TavikDriverStreamQueue)(QCam_Handle handle, void *buffer);

// Takes the oldest filled buffer, waiting at most timeoutMs milliseconds for one: 0 with taken
// filled (its status saying how the frame went); otherwise nothing is taken and the answer says why:
// qerrLostSync when no frame came in time (the camera may still be there: a caller may take again),
// qerrUnplugged when the camera is gone (every later take answers it at once), qerrNotStreaming
// without a stream, qerrStreamFault for a stream that failed otherwise. Frames keep coming while the
// caller is away; a caller that takes slower than the camera sends loses the frames no buffer holds.
#define TAVIK_DRIVER_STREAM_TAKE_NAME "TavikDriver_StreamTake"
typedef QCam_Err(QCAM_API *TavikDriverStreamTake)(QCam_Handle handle, uint32_t timeoutMs, struct StreamFrame *taken);

// Stops the stream: the acquisition stopped, the camera's mode as it was before the start, every
// queued or filled buffer the caller's again (their contents undefined). Answers 0, qerrNotStreaming
// without a stream, or the stop's failure (the stream ended all the same; a camera gone: qerrUnplugged).
#define TAVIK_DRIVER_STREAM_STOP_NAME "TavikDriver_StreamStop"
typedef QCam_Err(QCAM_API *TavikDriverStreamStop)(QCam_Handle handle);

// A camera's features read back, listed and executed, by the camera's own names (those the settings
// take). Each comes alone: a driver may have any of the three. A name the camera lacks answers 2 with
// message naming the camera's features nearest to it ("Gian: no such feature; nearest: Gain,
// GainAuto"); every message is terminated within messageSize bytes (nothing written when it is 0) and
// is untrusted text to the caller. 8 before the load, as the six operations answer; 2 for a handle
// that names no open camera, a null name, or a null buffer given a size above 0.

// Reads one feature's value as text, in the form a setting of it takes (a whole number in decimal, a
// number, an enumeration's entry, true or false), terminated within valueSize bytes: 0, or the
// failure's status with message saying why (qerrBufferTooSmall when the value does not fit, the
// feature not readable, a command, which has no value).
#define TAVIK_DRIVER_GET_FEATURE_NAME "TavikDriver_GetFeature"
typedef QCam_Err(QCAM_API *TavikDriverGetFeature)(QCam_Handle handle, const char *name, char *value, uint32_t valueSize,
                                                  char *message, uint32_t messageSize);

// What a feature is, as TavikDriver_ListFeatures describes it.
enum TavikFeatureType {
    tavikFeatureInteger = 1,
    tavikFeatureFloat = 2,
    tavikFeatureBoolean = 3,
    tavikFeatureEnumeration = 4,
    tavikFeatureString = 5,
    tavikFeatureCommand = 6  // executed, never read or set: TriggerSoftware
};
enum { tavikFeatureReadable = 1, tavikFeatureWritable = 2 };

struct TavikFeature {
    char name[64];     // terminated within; a longer name is not listed
    int32_t type;      // TavikFeatureType
    int32_t access;    // tavikFeatureReadable | tavikFeatureWritable, as the camera allows it now (a
                       // command: writable while it can be executed)
    int32_t hasRange;  // 1: minimum and maximum bound the feature's values (integer and float only)
    int32_t reserved0;
    double minimum;
    double maximum;
    char unit[16];     // terminated within; empty when the driver cannot say
    int32_t reserved[4];
};

// Lists the camera's features, in the driver's order: capacity records filled at most, count set to
// how many the camera has (which may be more). 0, or the failure's status; 2 for null features with a
// capacity above 0, or a null count.
#define TAVIK_DRIVER_LIST_FEATURES_NAME "TavikDriver_ListFeatures"
typedef QCam_Err(QCAM_API *TavikDriverListFeatures)(QCam_Handle handle, struct TavikFeature *features,
                                                    uint32_t capacity, uint32_t *count);

// Executes a command feature (the software trigger, TriggerSoftware): 0, or the failure's status with
// message saying why (not a command, the camera not in a mode that takes it).
#define TAVIK_DRIVER_EXECUTE_FEATURE_NAME "TavikDriver_ExecuteFeature"
typedef QCam_Err(QCAM_API *TavikDriverExecuteFeature)(QCam_Handle handle, const char *name, char *message,
                                                      uint32_t messageSize);

// What the loaded driver provides. A null member: the driver lacks that function; the stream's four
// are all set or all null.
struct DriverExtensions {
    TavikDriverApplySettings applySettings;
    TavikDriverName driverName;
    TavikDriverStreamStart streamStart;
    TavikDriverStreamQueue streamQueue;
    TavikDriverStreamTake streamTake;
    TavikDriverStreamStop streamStop;
    TavikDriverGetFeature getFeature;
    TavikDriverListFeatures listFeatures;
    TavikDriverExecuteFeature executeFeature;
};

// The loaded driver's optional functions, looked up on the first call and remembered: call it after
// QCam_LoadDriver. Never null; allocates nothing of ours and cannot fail.
const DriverExtensions *findDriverExtensions(void);

// The file the driver was loaded from (dladdr; GetModuleFileName on Windows), terminated within size
// bytes. False, with path empty, when the system cannot say or the path does not fit.
bool driverLibraryPath(char *path, size_t size);

#endif

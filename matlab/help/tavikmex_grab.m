%TAVIKMEX_GRAB Grab still frames from a camera of the QCamDriver camera list.
%   The picture as it is seen, upright and unsigned:
%       image = tavikmex_grab('Layout', 'image');   % HEIGHT-by-WIDTH, unsigned
%       mean(image(:))
%   Ask for 'Layout', 'image' unless a script needs the default matrix
%   below: that one is WIDTH-by-HEIGHT and signed, so a 16-bit pixel above
%   32767 reads negative in it and MEAN(FRAME(:)) is wrong.
%
%   FRAME = TAVIKMEX_GRAB loads the camera driver (a driver already loaded
%   in this session is fine), lists the attached cameras in the command
%   window, opens the first camera of the list, grabs one frame, closes the
%   camera and returns the frame's pixels.
%
%   [FRAME, INFO] = TAVIKMEX_GRAB also returns INFO, a 1-by-1 struct: the
%   frame record as the driver left it, the camera that was opened, how
%   the grab and the close went, and what a stream said of the frame.
%       bufferSize, format, width, height, size, bits, frameNumber,
%       bayerPattern, errorCode, timeStamp   the frame record's fields
%       cameraId, uniqueId                   the camera of the list opened
%       grabStatus, closeStatus              driver status codes, 0 = worked
%       frameId, timeStampNs, lostBefore     the stream's (see 'Frames')
%   The first 14 are doubles, the 32-bit fields read as signed numbers,
%   bits and frameNumber as unsigned ones; the last three are uint64
%   scalars, whole past 2^53, and 0 for a frame of one acquisition. A grab that failed still returns FRAME and INFO, with
%   INFO.grabStatus nonzero; INFO is made only when asked for.
%
%   Inputs are name-value pairs, names in any case, in any order: 'Camera',
%   'UniqueId', 'Frames', 'Settings', 'Layout', 'Quiet', 'Stream', and the
%   names alone 'List' and 'Version' (and a session's, below):
%   TAVIKMEX_GRAB('Camera', K)    the K-th camera of the list, counting
%       from 1: the one printed as "Found camera (K-1)". Which camera is
%       K-th can change when cameras are plugged in again.
%   TAVIKMEX_GRAB('UniqueId', U)  the listed camera whose uniqueId is U,
%       which stays the same camera whatever its place in the list.
%       'Camera' and 'UniqueId' cannot be given together.
%   TAVIKMEX_GRAB(..., 'Frames', N)  N frames (1 to 2147483647), the camera
%       opened once and closed once. FRAME is WIDTH-by-HEIGHT-by-N and INFO
%       a 1-by-N struct array, one record per frame with its own
%       grabStatus (closeStatus, cameraId and uniqueId alike in each). A
%       failed grab is printed and the series goes on; its slice of FRAME
%       stays zero. FRAME takes the geometry of the first frame whose grab
%       worked; a later frame of another width, height or depth leaves its
%       slice zero, prints "tavik_grab: Frame K differs from the first.",
%       and INFO(K) shows what it was. A series cannot be interrupted from
%       the prompt (Ctrl-C waits until it ends): ask for as many frames as
%       you mean to wait for. All N frames are held in memory at once.
%       Where the driver has a stream (the simulated and the GenICam
%       drivers; not the vendor's), the N frames are the camera's
%       consecutive frames at its own rate: the camera is started once,
%       each frame written straight into its slice of FRAME. INFO(K).frameId
%       is the camera's id of the frame, timeStampNs when it was taken (in
%       nanoseconds) and lostBefore the frames the camera sent since the one
%       before that no buffer received; a series that lost frames prints
%       it once: "tavik_grab: 12 frames were lost during the series.". A
%       stream that ends early (no frame for 20 s, the camera gone) keeps
%       the N slices, those never taken zero with the status that ended it.
%   TAVIKMEX_GRAB(..., 'Stream', false)  one acquisition per frame instead
%       (the camera started and stopped for each), for time-lapse work;
%       with a driver without a stream, or for one frame, the same as ever.
%   TAVIKMEX_GRAB(..., 'Settings', S)  sets features of the camera after
%       the open and before its image size is read, once for all frames:
%       S is a struct, struct('ExposureTime', 5000, 'Gain', 2), set field
%       by field in its order, or the same as a text,
%       'ExposureTime=5000 Gain=2'. Names are the camera's own feature
%       names, passed as given (letters, digits and '_'); values
%       are real scalars, written whole numbers in their digits and other
%       numbers with the digits that read back the same double, or texts
%       without spaces or '='. The pairs are separated by spaces, not ';'
%       as in QCAM_SIM, and take 4095 characters at most. Integer classes (int8 to uint64) are
%       written with every digit: a whole number beyond 2^53, which a
%       double cannot hold, goes as int64 or uint64, computed in that
%       class (int64(2)^60 + 1; int64(2^60 + 1) has lost the 1 already).
%       THE SETTINGS STAY ON THE CAMERA after the call, for every later
%       grab and every other program, as in every GenICam tool: set them
%       back to undo them. A feature that changes the frame's size
%       (PixelFormat, Width) is seen by this very grab. A bad form is
%       refused before the driver is loaded
%       (tavik_grab:badArgument). The simulated camera has ExposureTime
%       (microseconds) and Gain; a GenICam camera all of its features
%       (Aravis' fake camera: ExposureTimeAbs, GainRaw).
%   TAVIKMEX_GRAB(..., 'Layout', 'image')  FRAME as an image: HEIGHT-by-
%       WIDTH (-by-N), upright, of the unsigned class of the depth (uint8
%       up to 8 bits, uint16 up to 16, uint32 up to 32, uint64 up to 64),
%       so that IMAGESC(FRAME) shows it as it is. 'Layout', 'matrix' is the
%       default described below.
%   TAVIKMEX_GRAB(..., 'Quiet', true)  prints only failures: the driver's
%       messages and the failure texts, not the banner, the list or
%       "QCamDriver already loaded...".
%   CAMERAS = TAVIKMEX_GRAB('List')  the listed cameras as a 1-by-M struct
%       array of doubles (cameraId, cameraType, uniqueId, isOpen; isOpen
%       nonzero: in use). No camera is opened and nothing is printed but
%       failures; so 'List' takes 'Quiet' alone, and 'Camera', 'UniqueId',
%       'Frames', 'Settings', 'Layout' or 'Stream' with it is refused.
%   [CAMERAS, DRIVER] = TAVIKMEX_GRAB('List')  also DRIVER, the struct of
%       'Version' for the driver that listed them.
%   V = TAVIKMEX_GRAB('Version')  alone: a 1-by-1 struct of texts, version
%       (this plug-in's), driver (the file of the driver library that was
%       loaded) and driverName (the name the driver gives itself; '' when
%       it gives none, as the vendor's). The simulated driver's name holds
%       the word "simulated". The driver is loaded; no camera is opened.
%   Forms that need two cameras ('Camera', 2; 'UniqueId', 170001) need
%   them on the simulated driver too: setenv('QCAM_SIM', 'cameras=2'),
%   then clear tavikmex_grab.
%   A call without inputs is the default form below, with all its text.
%
%   Keeping the camera open (a session; the class TAVIK_GRAB_CAMERA wraps
%   these calls, TAVIK_GRAB_LIVE shows its stream in a figure):
%   H = TAVIKMEX_GRAB('Open', ...)  opens the camera that 'Camera' or
%       'UniqueId' chooses, applies 'Settings' and keeps it open; H is a
%       handle (a double) for the calls below. 'Quiet' as for a grab; any
%       other input is refused.
%   TAVIKMEX_GRAB('Session', H, ...)  every grab input ('Frames',
%       'Layout', 'Settings', 'Stream', 'Quiet') grabs on the open camera,
%       which is not opened again: [FRAME, INFO] as a grab returns them.
%   TAVIKMEX_GRAB('Session', H, 'Start')  starts the camera's stream in
%       the background, into a ring of 16 frames ('Ring', R: of R, 2 to
%       4096); a full ring drops its oldest frame for the newest.
%       'Stream', false: one acquisition per frame instead.
%   [FRAME, INFO, STATE] = TAVIKMEX_GRAB('Session', H, 'Peek')  the newest
%       frame of the ring, newer than the last one 'Peek' returned (it
%       waits for one), left in the ring. STATE: running, delivered,
%       lostByCamera, droppedByRing, failedFrames, inRing, ringFrames.
%   [FRAMES, INFO, STATE] = TAVIKMEX_GRAB('Session', H, 'GetData', N)  the
%       N oldest frames of the ring, oldest first, taken out of it, once
%       the ring holds N. 'Peek' and 'GetData' take 'Layout' and wait at
%       most 20 s: tavik_grab:timedOut, tavik_grab:notStreaming (no stream
%       started), tavik_grab:streamFailed (the camera's stream ended).
%   STATE = TAVIKMEX_GRAB('Session', H, 'Stop')  stops the stream; its
%       ring's frames are dropped.
%   VALUE = TAVIKMEX_GRAB('Session', H, 'Get', NAME)  a feature's value as
%       the camera holds it: a number (true and false as 1 and 0), or a
%       text ('Off').
%   TAVIKMEX_GRAB('Session', H, 'Set', S)  sets features as 'Settings'
%       does, the stream running or not.
%   LIST = TAVIKMEX_GRAB('Session', H, 'Features')  a 1-by-N struct array:
%       name, type ('Integer', 'Float', 'Boolean', 'Enumeration',
%       'String', 'Command'), access ('RW', 'RO', 'WO', 'NA'), range
%       ([MIN MAX] or []), unit.
%   TAVIKMEX_GRAB('Session', H, 'Trigger')  the software trigger
%       (TriggerSoftware), for a camera with TriggerMode On.
%   TAVIKMEX_GRAB('Session', H, 'Close')  closes the camera.
%   A grab while the stream runs is refused (tavik_grab:streamRunning); a
%   feature the camera lacks or refuses is tavik_grab:featureFailed (its
%   nearest names in the message), a driver without the feature
%   functions tavik_grab:featureNotSupported. A handle closed, never
%   given, or of before a CLEAR TAVIKMEX_GRAB is tavik_grab:badSession.
%   CLEAR TAVIKMEX_GRAB, MATLAB's CLEAR MEX, Octave's CLEAR FUNCTIONS and
%   CLEAR ALL, and the host's exit close every open session (Octave's
%   CLEAR MEX unloads nothing: the sessions stay open). A call the host
%   ends (memory short, Ctrl-C) leaves its session as it was.
%
%   A series of 10 frames from the camera with uniqueId 170001, upright:
%       [frames, info] = tavikmex_grab('UniqueId', 170001, 'Frames', 10, ...
%                                      'Layout', 'image', 'Quiet', true);
%       failed = find([info.grabStatus] ~= 0);
%       imagesc(frames(:, :, 1)); axis image; colormap gray
%
%   In the default layout FRAME is WIDTH-by-HEIGHT: one column per image
%   row, so it is the image transposed. Its class follows the frame's bit
%   depth and is signed:
%       0 to  8 bits   int8
%       9 to 16 bits   int16
%      17 to 32 bits   int32
%      33 to 64 bits   int64
%   The pixel bytes are copied exactly as the driver delivered them, with
%   no conversion. Values below the sign bit (10-, 12- or 14-bit pixels in
%   int16) read unchanged; a pixel with its top bit set reads negative
%   (an 8-bit pixel of 200 reads -56).
%
%   A script that checks how the grab went:
%       try
%         [frame, info] = tavikmex_grab;
%       catch err
%         switch err.identifier
%           case {'tavik_grab:noCamera', 'tavik_grab:cameraInUse', ...
%                 'tavik_grab:openFailed'}
%             error('The camera is not available: %s', err.message);
%         end
%         rethrow(err);
%       end
%       if info.grabStatus ~= 0
%         warning('Grab failed with driver status %d', info.grabStatus);
%       end
%
%   The image in its usual orientation and as unsigned values, which
%   TAVIKMEX_GRAB('Layout', 'image') returns directly:
%       frame = tavikmex_grab;
%       c = class(frame);
%       image = typecast(frame(:), ['u' c]);
%       image = reshape(image, size(frame)).';
%       imagesc(image); axis image; colormap gray
%
%   Failures:
%     - Loading the driver, listing the cameras, opening the camera,
%       applying its settings, asking its image size or allocating the
%       frame buffer fails: the driver's message is printed and
%       TAVIKMEX_GRAB raises an error with the step's message and the
%       identifier that names the step:
%           tavik_grab:loadFailed        loading the driver (also for
%                                        'List' and 'Version')
%           tavik_grab:listFailed        listing the cameras
%           tavik_grab:openFailed        opening the camera
%           tavik_grab:settingsFailed    a setting the camera refused:
%                                        "tavik_grab: Failed to apply
%                                        camera settings: " and the
%                                        feature with the driver's reason
%                                        (the settings before it stay set)
%           tavik_grab:infoFailed        asking its image size
%           tavik_grab:allocationFailed  allocating the frame buffer
%       The camera is closed before the error whenever it was opened. A
%       host that gives back no matrix instead of ending the call raises
%       tavik_grab:matrixFailed (MATLAB and Octave end the call instead).
%     - No camera found, or the chosen camera in use: the list is printed
%       (in use: "tavikmex_grab: Camera seems to be in use.", with no line
%       end). Called with no output, TAVIKMEX_GRAB then returns nothing;
%       with an output asked for, it raises
%           tavik_grab:noCamera          "tavik_grab: No camera found."
%           tavik_grab:cameraInUse       "tavik_grab: The camera is in use
%                                         by another program."
%     - 'Settings' given to a driver that cannot apply any (the vendor's
%       own, or any driver with only its six operations): refused after
%       the load, before a camera is opened, with
%       tavik_grab:settingsNotSupported.
%     - No listed camera is the K-th, or has uniqueId U: the list is
%       printed and TAVIKMEX_GRAB raises tavik_grab:noSuchCamera
%       ("tavik_grab: No camera K in the list." or "tavik_grab: No camera
%       with uniqueId U.").
%     - An input it does not accept (an unknown name, a missing value, K or
%       N not a whole number from 1 to 2147483647, U not a whole number, a
%       layout other than 'image' or 'matrix', 'Quiet' not true or false,
%       'Settings' not a struct or text of the forms above, 'Settings' with
%       'List', 'Camera' with 'UniqueId', 'Version' with any other input, a
%       name or a layout of more than one row or holding char(0)):
%       tavik_grab:badArgument with a one-line message naming the input and
%       its accepted forms, before the driver is loaded or any memory is
%       taken.
%     - The grab or the close fails: the messages are printed and FRAME is
%       still returned, built from what the driver left in the frame record
%       (an empty matrix when it filled in nothing); INFO.grabStatus or
%       INFO.closeStatus holds the driver's status.
%     - A bit depth above 64: FRAME is an empty 0-by-0 int32 (uint32 in
%       the image layout) and "tavik_grab: Unsupported bit depth: N" is
%       printed.
%     - A negative frame size, or one no matrix could hold: FRAME is an
%       empty 0-by-0 matrix of the depth's class and
%       "tavik_grab: Invalid frame size: W x H" is printed.
%     - Memory runs out: a frame buffer that cannot be allocated (for a
%       series, N frames' worth) raises tavik_grab:allocationFailed with
%       "tavik_grab: Failed to allocate frame buffer."; a matrix too large
%       for the host ends the call with the host's own out-of-memory error,
%       which carries the host's identifier (none in Octave), not one of
%       the above. The camera is closed either way, and the next call grabs
%       normally.
%     - A frame buffer shorter than the matrix fills only the matrix's
%       leading elements; the rest stay zero. Bytes beyond the matrix, or
%       beyond the buffer that was allocated, are never copied.
%
%   See also TAVIK_GRAB_CAMERA, TAVIK_GRAB_LIVE, TYPECAST, RESHAPE, IMAGESC.

% The grab itself is the compiled plug-in beside this file (tavikmex_grab.mex
% for GNU Octave, tavikmex_grab.mexa64 or .mexw32 for MATLAB); this file holds
% only its help text.

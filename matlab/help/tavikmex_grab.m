%TAVIKMEX_GRAB Grab one still frame from the first camera of the QCamDriver camera list.
%   FRAME = TAVIKMEX_GRAB loads the camera driver (a driver already loaded
%   in this session is fine), lists the attached cameras in the command
%   window, opens the first camera of the list, grabs one frame, closes the
%   camera and returns the frame's pixels. Any arguments are ignored.
%
%   [FRAME, INFO] = TAVIKMEX_GRAB also returns INFO, a 1-by-1 struct of
%   doubles: the frame record as the driver left it, the camera that was
%   opened, and how the grab and the close went.
%       bufferSize, format, width, height, size, bits, frameNumber,
%       bayerPattern, errorCode, timeStamp   the frame record's fields
%       cameraId, uniqueId                   the camera of the list opened
%       grabStatus, closeStatus              driver status codes, 0 = worked
%   The 32-bit fields read as signed numbers, bits and frameNumber as
%   unsigned ones. A grab that failed still returns FRAME and INFO, with
%   INFO.grabStatus nonzero; INFO is made only when asked for.
%
%   FRAME is WIDTH-by-HEIGHT: one column per image row, so it is the image
%   transposed. Its class follows the frame's bit depth and is signed:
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
%         if strcmp(err.identifier, 'tavik_grab:openFailed')
%           error('The camera is not available: %s', err.message);
%         end
%         rethrow(err);
%       end
%       if info.grabStatus ~= 0
%         warning('Grab failed with driver status %d', info.grabStatus);
%       end
%
%   The image in its usual orientation and as unsigned values:
%       frame = tavikmex_grab;
%       c = class(frame);
%       image = typecast(frame(:), ['u' c]);
%       image = reshape(image, size(frame)).';
%       imagesc(image); axis image; colormap gray
%
%   Failures:
%     - Loading the driver, listing the cameras, opening the camera, asking
%       its image size or allocating the frame buffer fails: the driver's
%       message is printed and TAVIKMEX_GRAB raises an error with the
%       step's message and the identifier that names the step:
%           tavik_grab:loadFailed        loading the driver
%           tavik_grab:listFailed        listing the cameras
%           tavik_grab:openFailed        opening the camera
%           tavik_grab:infoFailed        asking its image size
%           tavik_grab:allocationFailed  allocating the frame buffer
%       The camera is closed before the error whenever it was opened. A
%       host that gives back no matrix instead of ending the call raises
%       tavik_grab:matrixFailed (MATLAB and Octave end the call instead).
%     - No camera found, or the first camera of the list in use: the list is
%       printed and no output is returned (FRAME = TAVIKMEX_GRAB then fails
%       with an "undefined" error of the host's own).
%     - The grab or the close fails: the messages are printed and FRAME is
%       still returned, built from what the driver left in the frame record
%       (an empty matrix when it filled in nothing); INFO.grabStatus or
%       INFO.closeStatus holds the driver's status.
%     - A bit depth above 64: FRAME is an empty 0-by-0 int32 and
%       "tavik_grab: Unsupported bit depth: N" is printed.
%     - A negative frame size, or one no matrix could hold: FRAME is an
%       empty 0-by-0 matrix of the depth's class and
%       "tavik_grab: Invalid frame size: W x H" is printed.
%     - Memory runs out: a frame buffer that cannot be allocated raises
%       "tavik_grab: Failed to allocate frame buffer."; a matrix too large
%       for the host ends the call with the host's own out-of-memory error,
%       which carries the host's identifier (none in Octave), not one of
%       the above. The camera is closed either way, and the next call grabs
%       normally.
%     - A frame buffer shorter than the matrix fills only the matrix's
%       leading elements; the rest stay zero. Bytes beyond the matrix, or
%       beyond the buffer that was allocated, are never copied.
%
%   See also TYPECAST, RESHAPE, IMAGESC.

% The grab itself is the compiled plug-in beside this file (tavikmex_grab.mex
% for GNU Octave, tavikmex_grab.mexa64 or .mexw32 for MATLAB); this file holds
% only its help text.

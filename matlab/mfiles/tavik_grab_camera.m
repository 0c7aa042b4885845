classdef tavik_grab_camera < handle
%TAVIK_GRAB_CAMERA A camera kept open: grabs and a stream without reopening it.
%   CAM = TAVIK_GRAB_CAMERA opens the first camera of the list, applies
%   nothing and keeps it open until CAM.close(), DELETE(CAM), CLEAR CAM or
%   the last reference to CAM going away; CLEAR TAVIKMEX_GRAB (and
%   MATLAB's CLEAR MEX, Octave's CLEAR FUNCTIONS and CLEAR ALL, the
%   host's exit) closes it too.
%   CAM = TAVIK_GRAB_CAMERA('Camera', K, 'UniqueId', U, 'Settings', S,
%   'Quiet', Q): the camera chosen and set as TAVIKMEX_GRAB('Open', ...)
%   chooses and sets it (each input optional).
%
%   [IMAGE, INFO] = CAM.grab()  one frame, upright: HEIGHT-by-WIDTH, of
%       the unsigned class of its depth (CAM.Layout, 'image' unless set
%       to 'matrix'), INFO as TAVIKMEX_GRAB's.
%   [IMAGES, INFO] = CAM.grab('Frames', N, ...)  with any input of a grab
%       ('Frames', 'Settings', 'Stream', 'Layout', 'Quiet').
%   CAM.start()  the camera's stream in the background, into a ring of 16
%       frames; CAM.start(RING) a ring of RING frames; CAM.start(...,
%       'Stream', false) one acquisition per frame (a trigger per frame).
%   [IMAGE, INFO, STATE] = CAM.peek()  the stream's newest frame, newer
%       than the last one peek returned (it waits for one), left in the
%       ring; STATE the stream's counts (delivered, lostByCamera,
%       droppedByRing, ...).
%   [IMAGES, INFO, STATE] = CAM.getdata(N)  the N oldest frames of the
%       ring, oldest first, taken out of it (N = 1 when not given).
%   STATE = CAM.stop()  the stream stopped, its ring emptied.
%   VALUE = CAM.get(NAME)  a feature's value as the camera holds it.
%   CAM.set(S) or CAM.set(NAME, VALUE)  features set, the stream running
%       or not (S a struct or a 'NAME=VALUE NAME=VALUE' text).
%   LIST = CAM.features()  the camera's features: name, type, access,
%       range, unit.
%   CAM.trigger()  the software trigger (TriggerSoftware), for a camera
%       with TriggerMode On.
%   CAM.close()  closes the camera; every call after it is refused.
%
%   Example:
%       cam = tavik_grab_camera('Settings', struct('ExposureTime', 5000));
%       image = cam.grab();
%       cam.set('ExposureTime', 2000);
%       cam.start();
%       [images, info] = cam.getdata(10);
%       cam.stop();
%       clear cam                          % closes the camera
%
%   See also TAVIKMEX_GRAB, TAVIK_GRAB_LIVE.

  properties (SetAccess = private)
    % The plug-in's handle of the session: tavikmex_grab('Session', H, ...);
    % empty once closed.
    Handle = [];
  end

  properties
    % The frames' layout: 'image' (HEIGHT-by-WIDTH, unsigned) or 'matrix'.
    Layout = 'image';
  end

  methods
    function obj = tavik_grab_camera(varargin)
      obj.Handle = tavikmex_grab('Open', varargin{:});
    end

    function varargout = grab(obj, varargin)
      [varargout{1:max(1, nargout)}] = tavikmex_grab('Session', obj.Handle, 'Layout', obj.Layout, varargin{:});
    end

    function start(obj, varargin)
      if (~isempty(varargin) && isnumeric(varargin{1}))
        varargin = [{'Ring'}, varargin];
      end
      tavikmex_grab('Session', obj.Handle, 'Start', varargin{:});
    end

    function varargout = peek(obj)
      [varargout{1:max(1, nargout)}] = tavikmex_grab('Session', obj.Handle, 'Peek', 'Layout', obj.Layout);
    end

    function varargout = getdata(obj, count)
      if (nargin < 2)
        count = 1;
      end
      [varargout{1:max(1, nargout)}] = tavikmex_grab('Session', obj.Handle, 'GetData', count, 'Layout', obj.Layout);
    end

    function state = stop(obj)
      state = tavikmex_grab('Session', obj.Handle, 'Stop');
    end

    function value = get(obj, name)
      value = tavikmex_grab('Session', obj.Handle, 'Get', name);
    end

    function set(obj, settings, value)
      if (nargin == 3)
        settings = struct(settings, value);
      end
      tavikmex_grab('Session', obj.Handle, 'Set', settings);
    end

    function list = features(obj)
      list = tavikmex_grab('Session', obj.Handle, 'Features');
    end

    function trigger(obj)
      tavikmex_grab('Session', obj.Handle, 'Trigger');
    end

    function close(obj)
      handle = obj.Handle;
      obj.Handle = [];
      if (~isempty(handle))
        tavikmex_grab('Session', handle, 'Close');
      end
    end

    function delete(obj)
      % A session closed already (the plug-in cleared, the host's exit) is
      % refused as tavik_grab:badSession: nothing is left to close then.
      try
        obj.close();
      catch
      end
    end
  end
end

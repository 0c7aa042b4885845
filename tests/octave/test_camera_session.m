## A camera kept open on the simulated camera: grabs and a series on it without reopening it, the
## background stream's peek, getdata and stop, a feature read, set and listed, the software trigger,
## the close; the refusals of a session's inputs, and a handle closed or never given; the class.
1;
function id = error_of (varargin)
  id = "";
  try
    tavikmex_grab (varargin{:});
  catch err
    id = err.identifier;
  end
end

index = int8 (reshape (0:11, 4, 3));
setenv ("QCAM_SIM", "width=4;height=3;bits=8;pattern=index");
clear tavikmex_grab;
opens = qcamsim_call_count ("open");
h = tavikmex_grab ("Open", "Quiet", true, "Settings", struct ("AcquisitionFrameRate", 500));
assert (isa (h, "double") && isscalar (h) && h > 0, "the handle: a positive double");

## Grabs on the open camera: the one frame's and the series' outputs as a one-call grab gives them.
[f, info] = tavikmex_grab ("Session", h);
expect_equal (f, index, "a grab on the session");
expect_equal ([info.grabStatus info.closeStatus info.uniqueId], [0 0 170000], "its record");
[f, info] = tavikmex_grab ("Session", h, "Frames", 3, "Layout", "image", "Quiet", true);
expect_equal (f, repmat (uint8 (index'), [1 1 3]), "a series on the session, upright");
expect_equal (size (info), [1 3], "the series' records");
f = tavikmex_grab ("Session", h, "Settings", "Gain=2", "Quiet", true);
expect_equal (f, index, "a grab with settings on the session");
expect_equal (qcamsim_call_count ("open") - opens, 1, "the camera opened once for every grab");

## Features: read back as numbers or text, set, listed.
expect_equal (tavikmex_grab ("Session", h, "Get", "Gain"), 2, "Gain read back");
expect_equal (tavikmex_grab ("Session", h, "Get", "AcquisitionFrameRate"), 500, "the rate read back");
expect_equal (tavikmex_grab ("Session", h, "Get", "TriggerMode"), "Off", "an enumeration's entry");
tavikmex_grab ("Session", h, "Set", struct ("Gain", 1));
expect_equal (tavikmex_grab ("Session", h, "Get", "Gain"), 1, "Gain set back");
features = tavikmex_grab ("Session", h, "Features");
expect_equal (fieldnames (features)', {"name", "type", "access", "range", "unit"}, "the list's fields");
expect_equal ({features.name}, {"ExposureTime", "Gain", "AcquisitionFrameRate", "TriggerMode", "TriggerSoftware"},
              "the simulated camera's features");
expect_equal ({features([2 4 5]).type}, {"Float", "Enumeration", "Command"}, "their types");
expect_equal ({features([1 5]).access}, {"RW", "WO"}, "their access");
expect_equal (features(2).range, [0 100], "Gain's range");
expect_equal (features(4).range, [], "no range for an enumeration");
expect_equal (features(3).unit, "Hz", "the rate's unit");
expect_equal (error_of ("Session", h, "Get", "Gian"), "tavik_grab:featureFailed", "a name the camera lacks");
try
  tavikmex_grab ("Session", h, "Get", "Gian");
catch err
  assert (! isempty (strfind (err.message, "nearest: Gain")), "the refusal names the nearest: %s", err.message);
end

## The stream in the background: the newest frame peeked, each peek a newer one; the oldest taken in
## order, their ids counting on past the frames lost; no grab while it runs; its state at the stop.
tavikmex_grab ("Session", h, "Start", "Ring", 8);
[p, pinfo, state] = tavikmex_grab ("Session", h, "Peek", "Layout", "image");
expect_equal (p, uint8 (index'), "the newest frame, upright");
expect_equal (state.running, 1, "running");
[q, qinfo] = tavikmex_grab ("Session", h, "Peek");
expect_equal (q, index, "the next peek in the default layout");
assert (qinfo.frameId > pinfo.frameId, "each peek a newer frame (%d after %d)", qinfo.frameId, pinfo.frameId);
[d, dinfo] = tavikmex_grab ("Session", h, "GetData", 5);
expect_equal (d, repmat (index, [1 1 5]), "five frames of the ring");
ids = double ([dinfo.frameId]);
expect_equal (diff (ids), 1 + double ([dinfo(2:end).lostBefore]), "oldest first, in order");
expect_equal (error_of ("Session", h), "tavik_grab:streamRunning", "a grab while the stream runs");
expect_equal (error_of ("Session", h, "Start"), "tavik_grab:streamRunning", "a second start");
expect_equal (error_of ("Session", h, "GetData", 9), "tavik_grab:badArgument", "more frames than the ring holds");
state = tavikmex_grab ("Session", h, "Stop");
expect_equal ([state.running state.ringFrames], [0 8], "stopped, with the ring it had");
assert (state.delivered >= 5, "frames delivered: %d", state.delivered);
expect_equal (error_of ("Session", h, "Peek"), "tavik_grab:notStreaming", "a peek after the stop");
expect_equal (error_of ("Session", h, "Stop"), "tavik_grab:notStreaming", "a stop after the stop");
f = tavikmex_grab ("Session", h, "Quiet", true);
expect_equal (f, index, "a grab after the stop");

## Triggered: frames come only for the software trigger, one for each.
tavikmex_grab ("Session", h, "Set", "TriggerMode=On");
tavikmex_grab ("Session", h, "Start");
for k = 1:2
  tavikmex_grab ("Session", h, "Trigger");
  [t, tinfo] = tavikmex_grab ("Session", h, "GetData", 1);
  expect_equal (t, index, sprintf ("the frame of trigger %d", k));
end
[~, ~, state] = tavikmex_grab ("Session", h, "Peek");
expect_equal ([state.delivered state.inRing], [2 0], "one frame for each trigger");
tavikmex_grab ("Session", h, "Stop");
tavikmex_grab ("Session", h, "Set", "TriggerMode=Off");

## The close, and a handle that names no session.
closes = qcamsim_call_count ("close");
tavikmex_grab ("Session", h, "Close");
expect_equal (qcamsim_call_count ("close") - closes, 1, "closed once");
for call = {{}, {"Close"}, {"Peek"}, {"Get", "Gain"}, {"Start"}}
  expect_equal (error_of ("Session", h, call{1}{:}), "tavik_grab:badSession", ["closed: " strjoin(call{1}, " ")]);
end
expect_equal (error_of ("Session", h + 1), "tavik_grab:badSession", "a handle never given");

## Refused inputs, before anything is opened.
refusals = {
  {"Open", "Frames", 2}
  {"Session", h, "Camera", 1}
  {"Peek"}
  {"Session", h, "Peek", "Frames", 2}
  {"Session", 0}
  {"Session", 1.5}
  {"Session", h, "Start", "Ring", 1}
  {"Session", h, "GetData", 0}
  {"Session", h, "Get", 2}
  {"Session", h, "Set", 5}
  {"Ring", 4}
};
for k = 1:numel (refusals)
  expect_equal (error_of (refusals{k}{:}), "tavik_grab:badArgument", sprintf ("refusal %d", k));
end

## A camera in use: a second session of the same camera is refused; the first still works.
h = tavikmex_grab ("Open", "Quiet", true);
evalc ('expect_equal (error_of ("Open", "Quiet", true), "tavik_grab:cameraInUse", "a second open of the camera");');
expect_equal (tavikmex_grab ("Session", h, "Quiet", true), index, "the first session after it");

## The class: a camera object whose delete closes it.
tavikmex_grab ("Session", h, "Close");
cam = tavik_grab_camera ("Quiet", true);
expect_equal (cam.grab (), uint8 (index'), "the object's grab, upright");
cam.set ("Gain", 3);
expect_equal (cam.get ("Gain"), 3, "the object's set and get");
cam.set ("Gain=1");
cam.start (4);
[image, info, state] = cam.peek ();
expect_equal ([size(image) state.ringFrames], [3 4 4], "the object's peek");
images = cam.getdata (2);
expect_equal (size (images), [3 4 2], "the object's getdata");
state = cam.stop ();
expect_equal (state.running, 0, "the object's stop");
expect_equal (numel (cam.features ()), 5, "the object's features");
handle = cam.Handle;
closes = qcamsim_call_count ("close");
clear cam
expect_equal (qcamsim_call_count ("close") - closes, 1, "clear closes the object's camera");
expect_equal (error_of ("Session", handle), "tavik_grab:badSession", "the object's handle after its delete");
cam = tavik_grab_camera ("Quiet", true);
cam.close ();
expect_equal (error_of ("Session", handle), "tavik_grab:badSession", "closed");
clear cam  # a delete after the close closes nothing
expect_equal (qcamsim_call_count ("close"), qcamsim_call_count ("open"), "every camera closed");

## The help of each, beside the plug-in.
text = evalc ("help tavikmex_grab");
for phrase = {"'Open'", "'Session', H", "'Peek'", "'GetData', N", "'Trigger'", "tavik_grab:badSession", "CLEAR MEX"}
  assert (! isempty (strfind (text, phrase{1})), "help tavikmex_grab lacks '%s'", phrase{1});
end
assert (! isempty (strfind (evalc ("help tavik_grab_camera"), "CAM.getdata(N)")), "help tavik_grab_camera");
assert (! isempty (strfind (evalc ("help tavik_grab_live"), "TAVIK_GRAB_LIVE(N)")), "help tavik_grab_live");

disp ("camera session: ok");

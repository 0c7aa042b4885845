## Every way a grab can go wrong, as a user of the plug-in sees it.
1;
banner = "tavik_grab\n";
listing = "Found 1 cameras.\nFound camera (0)\n cameraId: 1\n cameraType: 12\n uniqueId: 170000\n isOpen: 0\n\n";

## The failures that end the call arrive as the host's error, after the driver's message; no output.
## A script's catch sees the identifier and the message, which Octave prefixes with the plug-in's name.
ending = {
  "fail=load:9",  [banner "QCam_Err: Unrecognized QCam_Err value - 9\n"], "tavik_grab: Failed to load camera driver.", "tavik_grab:loadFailed"
  "fail=list:6",  [banner "QCam_Err: qerrDriverConnection\n"],  "tavik_grab: Failed to list available cameras.", "tavik_grab:listFailed"
  "fail=open:29", [banner listing "QCam_Err: qerrAccessDenied\n"], "tavik_grab: Failed to open camera.", "tavik_grab:openFailed"
  "fail=info:1",  [banner listing "QCam_Err: qerrNotSupported\n"], "tavik_grab: Failed to get camera info.", "tavik_grab:infoFailed"
  "width=x",      [banner "QCam_Err: qerrBadSettings\n"], "tavik_grab: Failed to load camera driver.", "tavik_grab:loadFailed"
};
for i = 1:rows (ending)
  [settings, text, message, identifier] = ending{i, :};
  [f, printed, errorText, assigned] = grab_with (settings);
  expect_equal (printed, text, ["printed for " settings]);
  assert (! isempty (strfind (errorText, message)), "%s: error was '%s'", settings, errorText);
  assert (! assigned, "%s: an output was assigned", settings);

  for outputs = {"tavikmex_grab;", "[frame, info] = tavikmex_grab;"}
    setenv ("QCAM_SIM", settings);
    clear tavikmex_grab;
    err = [];
    try
      evalc (outputs{1});
    catch err
    end
    assert (! isempty (err), "%s, %s: no error", settings, outputs{1});
    expect_equal (err.identifier, identifier, ["identifier for " settings ", " outputs{1}]);
    expect_equal (err.message, ["tavikmex_grab: " message], ["message for " settings ", " outputs{1}]);
  end
end

## A failed information query or allocation must not leave the camera locked: the next grab in the
## same session opens it (the simulated camera refuses a second open while it is open).
[f, printed, errorText] = grab_with ("width=4;height=3;fail=info:1:1");
assert (! isempty (strfind (errorText, "tavik_grab: Failed to get camera info.")), errorText);
[f, printed, errorText] = grab_again ();
assert (isempty (errorText) && isequal (size (f), [4 3]), "grab after a failed query: %s", errorText);

## A failed grab or close is printed and the matrix still comes back; the grab left no fields.
[f, printed, errorText, assigned] = grab_with ("fail=grab:15");
expect_equal (printed, [banner listing "QCam_Err: qerrCameraFault\ntavik_grab: Failed to grab frame.\n"], "grab failure");
assert (assigned && isempty (errorText));
expect_equal (f, zeros (0, 0, "int8"), "matrix after a failed grab");

[f, printed, errorText, assigned] = grab_with ("width=4;height=3;bits=8;pattern=index;fail=close:13");
expect_equal (printed, [banner listing "QCam_Err: qerrHardwareFault\ntavik_grab: Failed to close camera.\n"],
              "close failure");
expect_equal (f, int8 (reshape (0:11, 4, 3)), "matrix after a failed close");

## A buffer smaller than the frame: the driver refuses the grab; the caller still gets its matrix.
[f, printed] = grab_with ("width=4;height=3;bits=8;imagesize=5");
assert (! isempty (strfind (printed, "QCam_Err: qerrBufferTooSmall\ntavik_grab: Failed to grab frame.\n")), printed);

## No camera, or the first one in use: the list and nothing more, and no output.
[f, printed, errorText, assigned] = grab_with ("cameras=0");
expect_equal (printed, [banner "Found 0 cameras.\n"], "no camera");
assert (! assigned && isempty (errorText), "no camera: no output, no error");

[f, printed, errorText, assigned] = grab_with ("cameras=2;inuse=0");
expect_equal (printed, [banner "Found 2 cameras.\n" ...
                        "Found camera (0)\n cameraId: 1\n cameraType: 12\n uniqueId: 170000\n isOpen: 1\n\n" ...
                        "Found camera (1)\n cameraId: 2\n cameraType: 12\n uniqueId: 170001\n isOpen: 0\n\n" ...
                        "tavikmex_grab: Camera seems to be in use."], "first camera in use");
assert (! assigned && isempty (errorText), "in use: no output, no error");

disp ("failures: ok");

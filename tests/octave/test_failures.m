## Every way a grab can go wrong, as a user of the plug-in sees it.
1;
banner = "tavik_grab\n";
listing = "Found 1 cameras.\nFound camera (0)\n cameraId: 1\n cameraType: 12\n uniqueId: 170000\n isOpen: 0\n\n";

## The failures that end the call arrive as the host's error, after the driver's message; no output.
ending = {
  "fail=load:9",  [banner "QCam_Err: Unrecognized QCam_Err value - 9\n"], "tavik_grab: Failed to load camera driver."
  "fail=list:6",  [banner "QCam_Err: qerrDriverConnection\n"],  "tavik_grab: Failed to list available cameras."
  "fail=open:29", [banner listing "QCam_Err: qerrAccessDenied\n"], "tavik_grab: Failed to open camera."
  "fail=info:1",  [banner listing "QCam_Err: qerrNotSupported\n"], "tavik_grab: Failed to get camera info."
  "width=x",      [banner "QCam_Err: qerrBadSettings\n"], "tavik_grab: Failed to load camera driver."
};
for i = 1:rows (ending)
  [f, printed, errorText, assigned] = grab_with (ending{i, 1});
  expect_equal (printed, ending{i, 2}, ["printed for " ending{i, 1}]);
  assert (! isempty (strfind (errorText, ending{i, 3})), "%s: error was '%s'", ending{i, 1}, errorText);
  assert (! assigned, "%s: an output was assigned", ending{i, 1});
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

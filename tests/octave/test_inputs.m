## The plug-in's name-value inputs against three simulated cameras: which camera each form opens, the
## list, quiet calls, refusals before the driver, and the errors of a camera that cannot be used.
1;
three = "cameras=3;uniqueids=501,502,503;width=16;height=8;bits=8";
## In a 16-by-8 picture the white square is 2 pixels wide: pixel (3, 1) holds the camera's list position.
positionPixel = @(f) double (f(3, 1));

## Each form of choosing a camera: the list position it opens, and its uniqueId.
forms = {
  {},                                  0, 501
  {"Camera", 1},                       0, 501
  {"Camera", 3},                       2, 503
  {"camera", int8(2)},                 1, 502
  {"UniqueId", 502},                   1, 502
  {"UNIQUEID", 503, "Frames", 1},      2, 503
  {"Camera", 2, "Quiet", false},       1, 502
  {"Camera", 3, "Frames", 1, "Stream", false}, 2, 503
};
for k = 1:rows (forms)
  [given, position, uniqueId] = forms{k, :};
  what = sprintf ("form %d", k);
  setenv ("QCAM_SIM", three);
  clear tavikmex_grab;
  printed = evalc ("[f, info] = tavikmex_grab (given{:});");
  expect_equal (positionPixel (f), position, [what ": camera drawn"]);
  expect_equal (info.uniqueId, uniqueId, [what ": info.uniqueId"]);
  expect_equal (info.cameraId, position + 1, [what ": info.cameraId"]);
  ## The full text as ever: the whole list, the k-th camera shown as Found camera (k-1).
  assert (! isempty (strfind (printed, "Found 3 cameras.\nFound camera (0)\n")), "%s: %s", what, printed);
  assert (! isempty (strfind (printed, "Found camera (2)\n cameraId: 3\n cameraType: 12\n uniqueId: 503\n")), what);
end

## The second camera works while the first is in use; the chosen camera in use prints the line of
## today and, with an output asked for, raises cameraInUse.
[f, printed, errorText] = grab_with ("cameras=3;inuse=0;width=16;height=8;bits=8", "Camera", 2);
expect_equal ({positionPixel(f), errorText}, {1, ""}, "second camera beside one in use");
inUse = "cameras=3;inuse=1;width=16;height=8;bits=8";
[f, printed, errorText, assigned] = grab_with (inUse, "Camera", 2);
expect_equal (printed(end - 40:end), "tavikmex_grab: Camera seems to be in use.", "in use, no output: printed");
assert (! assigned && isempty (errorText), "in use, no output: nothing returned, no error");

## A chosen camera not in the list: the list, then noSuchCamera, with or without an output.
missing = {
  {"Camera", 4},           "tavik_grab: No camera 4 in the list."
  {"UniqueId", 999},       "tavik_grab: No camera with uniqueId 999."
  {"UniqueId", -2^40},     "tavik_grab: No camera with uniqueId -1099511627776."
};
for k = 1:rows (missing)
  [given, message] = missing{k, :};
  for outputs = 0:1
    setenv ("QCAM_SIM", three);
    clear tavikmex_grab;
    err = [];
    if (outputs == 0)
      printed = evalc ("try, tavikmex_grab (given{:}); catch err, end");
    else
      printed = evalc ("try, f = tavikmex_grab (given{:}); catch err, end");
    end
    what = sprintf ("%s with %d outputs", message, outputs);
    assert (! isempty (err), "%s: no error", what);
    expect_equal (err.identifier, "tavik_grab:noSuchCamera", [what ": identifier"]);
    expect_equal (err.message, ["tavikmex_grab: " message], [what ": message"]);
    assert (! isempty (strfind (printed, "Found camera (2)")), "%s: the list was not printed", what);
  end
end

## No camera, or the chosen one in use: with no output nothing comes back, with one our error follows
## the text of today.
unusable = {
  "cameras=0", {},            "tavik_grab:noCamera",    "tavik_grab: No camera found.",                           "Found 0 cameras.\n"
  inUse,       {"Camera", 2}, "tavik_grab:cameraInUse", "tavik_grab: The camera is in use by another program.", "Camera seems to be in use."
};
for k = 1:rows (unusable)
  [settings, given, identifier, message, tail] = unusable{k, :};
  setenv ("QCAM_SIM", settings);
  clear tavikmex_grab;
  err = [];
  printed = evalc ("try, tavikmex_grab (given{:}); catch err, end");
  assert (isempty (err), "%s, no output: an error", settings);
  expect_equal (printed(end - numel (tail) + 1:end), tail, [settings ", no output: printed"]);
  printed = evalc ("try, f = tavikmex_grab (given{:}); catch err, end");
  assert (! isempty (err), "%s, one output: no error", settings);
  expect_equal ({err.identifier, err.message}, {identifier, ["tavikmex_grab: " message]}, [settings ", one output"]);
  expect_equal (printed(end - numel (tail) + 1:end), tail, [settings ", one output: printed"]);
end

## Each bad argument: badArgument with a message that names it, and the driver never loaded (the
## simulated driver would refuse the load, and nothing at all is printed).
refusals = {
  {"Exposure", 3},                    "'Exposure'"
  {3},                                "Argument 1 is not a name"
  {"Camera"},                         "'Camera' needs a value"
  {"Frames", 2, "Camera"},            "'Camera' needs a value"
  {"Camera", 0},                      "'Camera' takes a whole number"
  {"Camera", 2.5},                    "'Camera' takes a whole number"
  {"Camera", [1 2]},                  "'Camera' takes a whole number"
  {"Camera", "2"},                    "'Camera' takes a whole number"
  {"Camera", NaN},                    "'Camera' takes a whole number"
  {"Camera", 1i},                     "'Camera' takes a whole number"
  {"Frames", 0},                      "'Frames' takes a whole number"
  {"Frames", 2^31},                   "'Frames' takes a whole number"
  {"Frames", -Inf},                   "'Frames' takes a whole number"
  {"UniqueId", 1.5},                  "'UniqueId' takes a whole number"
  {"Camera", 1, "UniqueId", 501},     "'Camera' and 'UniqueId'"
  {"Layout", "upright"},              "'Layout' takes 'image'"
  {"Quiet", "yes"},                   "'Quiet' takes true or false"
  {"Frames", 2, "Stream", "no"},      "'Stream' takes true or false"
  ## Read column by column, two rows would spell a name; what follows a NUL would go unread.
  {["Cmr"; "aea"], 2},                "Argument 1 is not a name: it has more than one row"
  {["Quiet" char(0) "junk"], true},   "Argument 1 is not a name: it holds a NUL character"
  {"Layout", ["mti"; "arx"]},         "'Layout' takes 'image'"
  {"Layout", ["image" char(0) "junk"]}, "'Layout' takes 'image'"
  ## A list opens no camera, so its settings would go unapplied.
  {"List", "Settings", "Gain=2"},     "'List' opens no camera: give 'Settings' without 'List'."
  {"Settings", struct(), "list"},     "'List' opens no camera: give 'Settings' without 'List'."
  ## Nor does it take any other option of a grab, which it would drop unsaid.
  {"List", "Frames", 2},              "'List' grabs no frame: give 'Frames' without 'List'."
  {"Camera", 2, "List"},              "'List' opens no camera: give 'Camera' without 'List'."
  {"List", "UniqueId", 502},          "'List' opens no camera: give 'UniqueId' without 'List'."
  {"List", "Layout", "image"},        "'List' grabs no frame: give 'Layout' without 'List'."
  {"List", "Stream", false},          "'List' grabs no frame: give 'Stream' without 'List'."
  ## QCAM_SIM's habit of ';' between the pairs, said for what it is.
  {"Settings", "Gain=2;ExposureTime=5000"}, "settings are separated by spaces, not ';'"
};
setenv ("QCAM_SIM", "fail=load:13");
clear tavikmex_grab;
for k = 1:rows (refusals)
  [given, named] = refusals{k, :};
  for outputs = 0:1
    err = [];
    if (outputs == 0)
      printed = evalc ("try, tavikmex_grab (given{:}); catch err, end");
    else
      printed = evalc ("try, f = tavikmex_grab (given{:}); catch err, end");
    end
    what = sprintf ("refusal %d with %d outputs", k, outputs);
    assert (! isempty (err), "%s: no error", what);
    expect_equal (err.identifier, "tavik_grab:badArgument", [what ": identifier"]);
    assert (strncmp (err.message, "tavikmex_grab: tavik_grab: ", 27) && ! isempty (strfind (err.message, named)),
            "%s: %s", what, err.message);
    assert (isempty (strfind (err.message, "\n")), "%s: more than one line: %s", what, err.message);
    expect_equal (printed, "", [what ": printed"]);
  end
end

## 'List': the cameras as a struct array, nothing printed, nothing opened (the next grab of the
## same session is its first).
setenv ("QCAM_SIM", "cameras=3;uniqueids=501,502,503;cameraids=7,8,9;inuse=1");
clear tavikmex_grab;
printed = evalc ("cameras = tavikmex_grab ('List');");
expect_equal (printed, "", "the list prints nothing");
expect_equal (size (cameras), [1 3], "size of the list");
expect_equal (fieldnames (cameras)', {"cameraId", "cameraType", "uniqueId", "isOpen"}, "fields of the list");
expect_equal ([cameras.cameraId; cameras.cameraType; cameras.uniqueId; cameras.isOpen],
              [7 8 9; 12 12 12; 501 502 503; 0 1 0], "values of the list");
evalc ("[f, info] = tavikmex_grab ('Camera', 3);");
expect_equal ([info.uniqueId info.frameNumber], [503 1], "the grab after the list");
setenv ("QCAM_SIM", "cameras=0");
clear tavikmex_grab;
expect_equal (size (tavikmex_grab ('list')), [1 0], "the list of no camera");
setenv ("QCAM_SIM", "fail=list:6");
clear tavikmex_grab;
err = [];
printed = evalc ("try, cameras = tavikmex_grab ('List'); catch err, end");
expect_equal (err.identifier, "tavik_grab:listFailed", "a failed list");
expect_equal (printed, "QCam_Err: qerrDriverConnection\n", "a failed list prints the driver's message only");

## 'Quiet': only failures are printed, the driver's messages among them; the frame is the same.
quiet = {
  "width=4;height=3;bits=8;pattern=index",                 ""
  "width=4;height=3;bits=8;pattern=index;fail=close:13",   "QCam_Err: qerrHardwareFault\ntavik_grab: Failed to close camera.\n"
  "width=4;height=3;bits=8;pattern=index;fail=grab:15:1",  "QCam_Err: qerrCameraFault\ntavik_grab: Failed to grab frame.\n"
};
for k = 1:rows (quiet)
  [settings, expected] = quiet{k, :};
  [loud, loudPrinted] = grab_with (settings);
  [f, printed] = grab_with (settings, "Quiet", true);
  expect_equal (printed, expected, [settings ": quiet"]);
  expect_equal (f, loud, [settings ": quiet frame"]);
  assert (! isempty (strfind (loudPrinted, "Found 1 cameras.")), "%s: not quiet without the input", settings);
end
[f, printed] = grab_again ("Quiet", true);  # the driver already loaded: no "already loaded" line
expect_equal (printed, "", "quiet with the driver loaded");
[f, printed] = grab_again ("Quiet", false);
assert (strncmp (printed, "tavik_grab\nQCamDriver already loaded...\n", 40), printed);

disp ("inputs: ok");

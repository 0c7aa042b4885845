## The second output, [frame, info] = tavikmex_grab: the frame record as the simulated camera left
## it, the camera that was opened, and how the grab and the close went; one output as ever.
1;
fields = {"bufferSize", "format", "width", "height", "size", "bits", "frameNumber", "bayerPattern", ...
          "errorCode", "timeStamp", "cameraId", "uniqueId", "grabStatus", "closeStatus"};
## Then the stream's three, uint64 scalars whole past 2^53: 0 for a frame of one acquisition.
streamFields = {"frameId", "timeStampNs", "lostBefore"};

## Settings; the fields' values in the order above.
cases = {
  "width=4;height=3;bits=8",  [12 2 4 3 12 8 1 0 0 50 1 170000 0 0]
  "width=5;height=2;bits=12", [20 3 5 2 10 12 1 0 0 50 1 170000 0 0]
  ## bufferSize reads signed, bits unsigned.
  "width=4;height=3;bits=12;returnsize=4294967295", [-1 3 4 3 12 12 1 0 0 50 1 170000 0 0]
  "width=0;height=0;bits=65535", [0 3 0 0 0 65535 1 0 0 50 1 170000 0 0]
  "width=-4;height=3;bits=8",    [0 2 -4 3 0 8 1 0 0 50 1 170000 0 0]
  ## A failed grab leaves the record alone: only bufferSize, which the grab set, and the status.
  "fail=grab:15",          [2895360 0 0 0 0 0 0 0 0 0 1 170000 15 0]
  "fail=grab:-2147483648", [2895360 0 0 0 0 0 0 0 0 0 1 170000 -2147483648 0]
  "width=4;height=3;bits=8;fail=close:13", [12 2 4 3 12 8 1 0 0 50 1 170000 0 13]
  "width=4;height=3;bits=8;fail=close:-1", [12 2 4 3 12 8 1 0 0 50 1 170000 0 -1]
  ## The fields a simulated grab always left at 0 or at its own value, and a geometry it misreports.
  "width=4;height=3;bits=8;format=-1;bayerpattern=-1;errorcode=-1", [12 -1 4 3 12 8 1 -1 -1 50 1 170000 0 0]
  "width=4;height=3;bits=16;format=2147483647;bayerpattern=-2147483648;errorcode=7", ...
      [24 2147483647 4 3 12 16 1 -2147483648 7 50 1 170000 0 0]
  "width=4;height=3;bits=8;returnwidth=-1;returnheight=2147483647", [12 2 -1 2147483647 12 8 1 0 0 50 1 170000 0 0]
};

for i = 1:rows (cases)
  [settings, expected] = cases{i, :};
  [frame, info, printed, errorText] = grab_two (settings);
  expect_equal (errorText, "", ["error for " settings]);
  assert (isinteger (frame), "%s: no frame beside the info", settings);
  expect_equal (fieldnames (info)', [fields streamFields], ["field names for " settings]);
  assert (isscalar (info), "%s: info is not 1-by-1", settings);
  for k = 1:numel (fields)
    expect_equal (info.(fields{k}), expected(k), sprintf ("%s for %s", fields{k}, settings));
  end
  for k = 1:numel (streamFields)
    value = info.(streamFields{k});
    assert (isa (value, "uint64") && isscalar (value) && value == 0, "%s: %s is not uint64 0", settings, streamFields{k});
  end
end

## Frame number and time stamp count on with every grab of the loaded driver.
grab_two ("width=4;height=3;bits=8");
[frame, info] = grab_two ();
expect_equal ([info.frameNumber info.timeStamp], [2 100], "second grab's frameNumber and timeStamp");

## Two outputs change nothing of the first nor of what is printed; one output is the call as ever.
settings = "width=4;height=3;bits=8;pattern=index;fail=close:13";
[frame1, printed1, errorText1] = grab_with (settings);
[frame2, info, printed2, errorText2] = grab_two (settings);
expect_equal (frame2, frame1, "frame with two outputs");
expect_equal (printed2, printed1, "printed with two outputs");
expect_equal ({errorText1, errorText2}, {"", ""}, "errors");
setenv ("QCAM_SIM", settings);
clear tavikmex_grab;
printed = evalc ("f = tavikmex_grab;");
expect_equal (printed, printed1, "printed with one output");
expect_equal (f, frame1, "frame with one output");

## No frame, no info: nothing is assigned, and the call ends in our error, after the text printed as
## ever (the in-use line without a line end).
noFrame = {
  "cameras=0",         "tavik_grab:noCamera",    "tavik_grab: No camera found.",                           "Found 0 cameras.\n"
  "cameras=2;inuse=0", "tavik_grab:cameraInUse", "tavik_grab: The camera is in use by another program.", "tavikmex_grab: Camera seems to be in use."
};
for k = 1:rows (noFrame)
  [settings, identifier, message, printedTail] = noFrame{k, :};
  setenv ("QCAM_SIM", settings);
  clear tavikmex_grab;
  clear frame info;
  err = [];
  printed = evalc ("try, [frame, info] = tavikmex_grab; catch err, end");
  assert (! isempty (err), "%s: the call raised no error", settings);
  expect_equal (printed(end - numel (printedTail) + 1:end), printedTail, [settings ": printed before the error"]);
  expect_equal (err.identifier, identifier, [settings ": identifier"]);
  expect_equal (err.message, ["tavikmex_grab: " message], [settings ": message"]);
  assert (! exist ("frame", "var") && ! exist ("info", "var"), "%s: an output was assigned", settings);
end

disp ("frame info: ok");

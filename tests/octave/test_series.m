## Several frames in one call, and the image layout: the array's shape, class and slices, each frame's
## record, a failed grab in the middle, each failure of the fault table in a series, and the picture
## upright and unsigned at every depth.
1;
index = int8 (reshape (0:11, 4, 3));
small = "width=4;height=3;bits=8;pattern=index";

## A series of 3: W-by-H-by-3 of the depth's class, each slice the frame, a record for each.
setenv ("QCAM_SIM", small);
clear tavikmex_grab;
printed = evalc ("[f, info] = tavikmex_grab ('Frames', 3);");
expect_equal (f, cat (3, index, index, index), "series of 3");
expect_equal (size (info), [1 3], "size of the series' info");
expect_equal ([info.frameNumber; info.timeStamp; info.grabStatus; info.closeStatus],
              [1 2 3; 50 100 150; 0 0 0; 0 0 0], "frame numbers, time stamps and statuses");
expect_equal ([info.uniqueId], [170000 170000 170000], "uniqueId in each record");
## The stream's three, uint64 in each record: the simulated camera's stream counts its frames from 1,
## stamps them on its clock and lost none.
expect_equal ([info.frameId; info.lostBefore], uint64 ([1 2 3; 0 0 0]), "the stream's ids and lost frames");
assert (isa (info(1).timeStampNs, "uint64") && all (diff ([info.timeStampNs]) > 0), "the stream's time stamps grow");
expect_equal (numel (strfind (printed, "Found 1 cameras.")), 1, "the list printed once");
## 'Stream', false asks one acquisition per frame: the same series, nothing of a stream in its records.
[g, info] = tavikmex_grab ("Frames", 3, "Stream", false, "Quiet", true);
expect_equal (g, f, "one acquisition per frame");
expect_equal ([info.frameId; info.timeStampNs; info.lostBefore], zeros (3, 3, "uint64"), "no stream's fields");
## At the camera's rate, with a frame lost on the way: counted in the next frame's record, said once.
setenv ("QCAM_SIM", [small ";drop=2"]);
clear tavikmex_grab;
printed = evalc ("[f, info] = tavikmex_grab ('Frames', 3);");
expect_equal ([info.frameId; info.lostBefore], uint64 ([1 3 4; 0 1 0]), "ids and lost frames past a drop");
expect_equal (numel (strfind (printed, "tavik_grab: 1 frame was lost during the series.\n")), 1, "the lost said once");
setenv ("QCAM_SIM", small);
clear tavikmex_grab;
## Closed after the series: the list shows the camera free.
cameras = tavikmex_grab ("List");
expect_equal (cameras.isOpen, 0, "the camera after a series");

## The same again: the array the driver wrote into is right, and the first series kept as it was.
g = tavikmex_grab ("Frames", 3, "Quiet", true);
expect_equal (g, f, "the second series");
expect_equal (f, cat (3, index, index, index), "the first series afterwards");

## A failed grab in the middle: printed as for one frame, its slice zero, its own status; the series
## goes on and the camera is closed once.
setenv ("QCAM_SIM", [small ";fail=grab:15:1:1"]);
clear tavikmex_grab;
printed = evalc ("[f, info] = tavikmex_grab ('Frames', 3);");
expect_equal (f, cat (3, index, zeros (4, 3, "int8"), index), "series with a failed second grab");
expect_equal ([info.grabStatus; info.frameNumber], [0 15 0; 1 0 3], "statuses and frame numbers");
expect_equal (numel (strfind (printed, "QCam_Err: qerrCameraFault\ntavik_grab: Failed to grab frame.\n")), 1,
              "the failed grab printed once");
assert (isempty (strfind (printed, "differs")), "a failed grab is not a frame that differs: %s", printed);

## Failed grabs that wrote part of their frame and its geometry first (as a driver that lost packets
## does): every failed grab's slice reads zero, also when every grab failed and the first failed frame
## sets the geometry.
torn = {
  "fail=grab:15",      [15 15 15]
  "fail=grab:15:1",    [15 0 0]
  "fail=grab:15:1:1",  [0 15 0]
};
for k = 1:rows (torn)
  [settings, statuses] = torn{k, :};
  setenv ("QCAM_SIM", [small ";tornbytes=5;" settings]);
  clear tavikmex_grab;
  evalc ("[f, info] = tavikmex_grab ('Frames', 3);");
  expect_equal ([info.grabStatus], statuses, [settings ": statuses"]);
  expected = cat (3, index, index, index);
  expected(:, :, statuses != 0) = 0;
  expect_equal (f, expected, [settings ": a torn frame reads zero"]);
end

## A series from the second of three cameras, in the image layout: H-by-W-by-2 unsigned.
setenv ("QCAM_SIM", "cameras=3;width=16;height=8;bits=12");
clear tavikmex_grab;
[f, printed] = grab_again ("Camera", 2, "Frames", 2, "Layout", "image");
expect_equal ({class(f), size(f)}, {"uint16", [8 16 2]}, "class and size of an image series");
expect_equal (squeeze (f(1, 3, :))', uint16 ([1 1]), "the camera drawn in each frame");

## Each failure of the fault table in a series of 3: the error of the step, or the frames as the
## failed grab or close left them; the session grabs a series again afterwards.
faults = {
  "fail=load:13:1",  "tavik_grab:loadFailed"
  "fail=list:6:1",   "tavik_grab:listFailed"
  "fail=open:29:1",  "tavik_grab:openFailed"
  "fail=info:1:1",   "tavik_grab:infoFailed"
  "fail=grab:15:3",  ""
  "fail=close:13:1", ""
};
for k = 1:rows (faults)
  [settings, identifier] = faults{k, :};
  setenv ("QCAM_SIM", [small ";" settings]);
  clear tavikmex_grab;
  err = [];
  f = []; info = [];
  printed = evalc ("try, [f, info] = tavikmex_grab ('Frames', 3); catch err, end");
  if (! isempty (identifier))
    assert (! isempty (err), "%s: no error", settings);
    expect_equal (err.identifier, identifier, [settings ": identifier"]);
  elseif (strncmp (settings, "fail=grab", 9))
    assert (isempty (err), "%s: %s", settings, lasterr ());
    expect_equal (f, zeros (0, 0, 3, "int8"), [settings ": no grab filled in a geometry"]);
    expect_equal ([info.grabStatus], [15 15 15], [settings ": statuses"]);
  else
    assert (isempty (err), "%s: %s", settings, lasterr ());
    expect_equal (f, cat (3, index, index, index), [settings ": frames"]);
    expect_equal ([info.closeStatus], [13 13 13], [settings ": close status in each record"]);
    expect_equal (numel (strfind (printed, "tavik_grab: Failed to close camera.\n")), 1, [settings ": one close"]);
  end
  [f, info] = tavikmex_grab ("Frames", 3, "Quiet", true);
  expect_equal (f, cat (3, index, index, index), [settings ": the series after it"]);
end

## The image layout at each depth: H-by-W of the unsigned class, the white square top-left, the image
## the matrix layout's transposed and read unsigned, and a pixel with its top bit set read positive.
depths = {8, "uint8"; 12, "uint16"; 32, "uint32"; 64, "uint64"};
for k = 1:rows (depths)
  [bits, klass] = depths{k, :};
  what = sprintf ("%d bits", bits);
  setenv ("QCAM_SIM", sprintf ("width=16;height=8;bits=%d", bits));
  clear tavikmex_grab;
  [image, printed] = grab_again ("Layout", "image");
  expect_equal ({class(image), size(image)}, {klass, [8 16]}, [what ": class and size"]);
  brightest = cast (bitshift (intmax ("uint64"), bits - 64), klass);
  expect_equal (image(1, 1:2), [brightest brightest], [what ": the square top-left"]);
  assert (all (image(2:end, 1) < brightest) && all (image(1, 3:end) < brightest), "%s: square elsewhere", what);
  matrix = grab_again ();
  expect_equal (image, reshape (typecast (matrix(:), klass), size (matrix)).', [what ": the matrix layout upright"]);

  ## Index pattern: the element whose top byte is 0x80 or more, which the signed class reads negative.
  bytes = bits / 8 + (bits == 12) / 2;
  setenv ("QCAM_SIM", sprintf ("width=256;height=1;bits=%d;pattern=index", bits));
  clear tavikmex_grab;
  image = grab_again ("layout", "Image");
  pixel = 128 / bytes + 1;  # its first byte is 128
  expected = typecast (uint8 (mod ((pixel - 1) * bytes + (0:bytes - 1), 256)), klass);
  expect_equal (image(1, pixel), expected, [what ": a pixel with its top bit set"]);
  assert (image(1, pixel) > 0, "%s: the pixel read negative", what);
end

disp ("series: ok");

## A long session: many calls with the driver left loaded, and the help text.
1;
[first, printed] = grab_with ("width=64;height=48;bits=12");
assert (isempty (strfind (printed, "already loaded")), "the first call loads the driver");
for call = 1:200
  [f, printed, errorText] = grab_again ();
  assert (isempty (errorText), "call %d: %s", call, errorText);
  assert (strncmp (printed, "tavik_grab\nQCamDriver already loaded...\nFound 1 cameras.\n", 52), "call %d", call);
  expect_equal (f, first, sprintf ("frame of call %d", call));
end

## The driver re-set within the session: a frame like the last one, and one of another shape, depth or
## delivered length, each comes out right, and the frames returned before stay as they were.
index = @(n) uint8 (mod (0:n - 1, 256));
changes = {
  "width=4;height=3;bits=8;pattern=index",              int8(reshape(0:11, 4, 3))
  "width=4;height=3;bits=8;pattern=index",              int8(reshape(0:11, 4, 3))
  "width=3;height=4;bits=8;pattern=index",              int8(reshape(0:11, 3, 4))
  "width=4;height=3;bits=16;pattern=index",             reshape(typecast(index(24), "int16"), 4, 3)
  "width=4;height=3;bits=16;pattern=index;returnsize=5", reshape(typecast([index(5), zeros(1, 19, "uint8")], "int16"), 4, 3)
  "width=4;height=3;bits=16;pattern=index",             reshape(typecast(index(24), "int16"), 4, 3)
};
kept = cell (rows (changes), 1);
for k = 1:rows (changes)
  qcamsim_configure (changes{k, 1});
  [kept{k}, printed, errorText] = grab_again ();
  expect_equal (errorText, "", changes{k, 1});
  expect_equal (kept{k}, changes{k, 2}, sprintf ("frame %d: %s", k, changes{k, 1}));
end
for k = 1:rows (changes)
  expect_equal (kept{k}, changes{k, 2}, sprintf ("frame %d afterwards", k));
end

qcamsim_configure ("width=64;height=48;bits=12");
## Two outputs asked for: the first as ever, the second the record of this call's frame.
evalc ("[a, b] = tavikmex_grab ();");
expect_equal (a, first, "first of two outputs");
expect_equal ([b.width b.height b.bits b.grabStatus], [64 48 12 0], "the second output: this call's record");

## help finds the text beside the plug-in.
text = evalc ("help tavikmex_grab");
for phrase = {"WIDTH-by-HEIGHT", "int16", "typecast", "Unsupported bit depth", "[FRAME, INFO]", "grabStatus", ...
              "tavik_grab:openFailed", "tavik_grab:matrixFailed", "identifier", "'Camera', K", "Found camera (K-1)", ...
              "'UniqueId', U", "'Frames', N", "WIDTH-by-HEIGHT-by-N", "1-by-N struct array", "differs from the first", ...
              "cannot be interrupted", "'Layout', 'image'", "HEIGHT-by-", "uint64", "'Quiet', true", ...
              "TAVIKMEX_GRAB('List')", "isOpen", "tavik_grab:noCamera", "tavik_grab:cameraInUse", ...
              "tavik_grab:noSuchCamera", "tavik_grab:badArgument"}
  assert (! isempty (strfind (text, phrase{1})), "help lacks '%s'", phrase{1});
end

disp ("session: ok");

## A long session: many calls with the driver left loaded, inputs ignored, and the help text.
1;
[first, printed] = grab_with ("width=64;height=48;bits=12");
assert (isempty (strfind (printed, "already loaded")), "the first call loads the driver");
for call = 1:200
  [f, printed, errorText] = grab_again ();
  assert (isempty (errorText), "call %d: %s", call, errorText);
  assert (strncmp (printed, "tavik_grab\nQCamDriver already loaded...\nFound 1 cameras.\n", 52), "call %d", call);
  expect_equal (f, first, sprintf ("frame of call %d", call));
end

## Inputs of any kind change nothing.
f = grab_again (1, "two", {3}, struct ("four", 4));
expect_equal (f, first, "with inputs");
## Two outputs asked for: the first as ever, the second the record of this call's frame.
evalc ("[a, b] = tavikmex_grab ();");
expect_equal (a, first, "first of two outputs");
expect_equal ([b.width b.height b.bits b.grabStatus], [64 48 12 0], "the second output: this call's record");

## help finds the text beside the plug-in.
text = evalc ("help tavikmex_grab");
for phrase = {"WIDTH-by-HEIGHT", "int16", "typecast", "Unsupported bit depth", "[FRAME, INFO]", "grabStatus", ...
              "tavik_grab:openFailed", "tavik_grab:matrixFailed", "identifier"}
  assert (! isempty (strfind (text, phrase{1})), "help lacks '%s'", phrase{1});
end

disp ("session: ok");

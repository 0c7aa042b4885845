## The live view in a figure, run headless under xvfb-run: N frames shown, each newer than the one
## before, the title with the rate, the frames lost and the frame's extremes; the camera it opened
## closed after, and a camera object given it left open, its stream stopped.
1;
setenv ("QCAM_SIM", "width=64;height=48;bits=12");
clear tavikmex_grab;
qcamsim_call_count ("open");
opens = qcamsim_call_count ("open");
closes = qcamsim_call_count ("close");
shown = tavik_grab_live (20, "Settings", "AcquisitionFrameRate=200");
expect_equal (shown.frames, 20, "frames shown");
expect_equal (shown.lost, 0, "no frame lost by the camera");
assert (shown.rate > 50 && shown.rate < 400, "the camera's rate: %g frames a second", shown.rate);
expect_equal (qcamsim_call_count ("open") - opens, 1, "one open");
expect_equal (qcamsim_call_count ("close") - closes, 1, "closed after the view");
expect_equal (qcamsim_call_count ("stop"), qcamsim_call_count ("start"), "the stream stopped");
figures = get (0, "children");
expect_equal (numel (figures), 1, "the view's figure, left open");
words = get (get (get (figures(1), "currentaxes"), "title"), "string");
assert (! isempty (regexp (words, '^[\d.]+ frames/s   0 lost   minimum \d+   maximum \d+$', "once")),
        "the title: '%s'", words);
image = get (findobj (figures(1), "type", "image"), "cdata");
expect_equal ([size(image) strcmp(class (image), "uint16")], [48 64 1], "the frame shown upright, unsigned");
close all;

## On a camera object: shown until N frames, the object left open with its stream stopped.
cam = tavik_grab_camera ("Quiet", true);
shown = tavik_grab_live (cam, 5);
expect_equal (shown.frames, 5, "frames shown of the object's camera");
expect_equal (size (cam.grab ()), [48 64], "the object's camera open after the view, its stream stopped");
clear cam
close all;

## A stream that ends under the view (the camera gone at its 31st take): the view's error, and the
## camera it opened closed all the same.
qcamsim_configure ("width=64;height=48;bits=12;fail=take:13:1:30");
closes = qcamsim_call_count ("close");
try
  tavik_grab_live (Inf, "Ring", 4);
  error ("the view went on past the camera's end");
catch err
  expect_equal (err.identifier, "tavik_grab:streamFailed", ["the view's end: " err.message]);
end
expect_equal (qcamsim_call_count ("close") - closes, 1, "the camera closed after the failed view");
close all;

disp ("live view: ok");

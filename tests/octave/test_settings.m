## The plug-in's 'Settings' against the simulated camera: ExposureTime and Gain scale its ramp by the
## driver's rule, in both forms; a refused feature ends the call with settingsFailed and the camera
## closed; bad forms are refused before the driver is loaded.
1;
camera = "width=16;height=8;bits=8";
layout = {"Layout", "image", "Quiet", true};
[plain, printed, errorText] = grab_with (camera, layout{:});
expect_equal (errorText, "", "plain grab");
## Outside the square's first row (the square, then the camera's position), the ramp and its bands.
scaledOf = @(scale) uint8 (min (254, floor (double (plain) * scale)));
keep = @(frame) frame(2:end, :);

forms = {
  struct("Gain", 2),                                2
  "Gain=2",                                          2
  struct("ExposureTime", 5000, "Gain", 3),          1.5
  "ExposureTime=5000   Gain=3",                      1.5
  struct("Gain", int16(1), "ExposureTime", 2500),  0.25
  struct("Gain", true),                             1
  struct(),                                         1
  "",                                                1
};
for k = 1:rows (forms)
  [settings, scale] = forms{k, :};
  what = sprintf ("form %d", k);
  [f, printed, errorText] = grab_with (camera, "Settings", settings, layout{:});
  expect_equal (errorText, "", [what ": no error"]);
  expect_equal (keep (f), keep (scaledOf (scale)), [what ": the ramp times " num2str(scale)]);
  expect_equal (f(1, 1:2), uint8 ([255 255]), [what ": the square stays at full scale"]);
end

## A series: the settings hold for every frame.
[f, printed, errorText] = grab_with (camera, "Settings", struct ("Gain", 2), "Frames", 3, layout{:});
expect_equal (errorText, "", "series");
for k = 1:3
  expect_equal (keep (f(:, :, k)), keep (scaledOf (2)), sprintf ("series frame %d", k));
end

## The settings stay on the camera for the next call of the same session, which asks for none.
setenv ("QCAM_SIM", camera);
clear tavikmex_grab;
tavikmex_grab ("Settings", "Gain=0.5", layout{:});
[f, printed, errorText] = grab_again (layout{:});
expect_equal (keep (f), keep (scaledOf (0.5)), "kept for the next call");

## Refused by the driver: the feature named with its reason, the camera closed after.
refused = {
  struct("Gain", 2, "GainRaw", 1), ...
    "tavik_grab: Failed to apply camera settings: GainRaw: no such feature; nearest: Gain."
  "Gain=101", "tavik_grab: Failed to apply camera settings: Gain=101: expected a number from 0 to 100."
};
for k = 1:rows (refused)
  [settings, message] = refused{k, :};
  setenv ("QCAM_SIM", camera);
  clear tavikmex_grab;
  try
    tavikmex_grab ("Settings", settings, "Quiet", true);
    error ("refused %d: no error", k);
  catch failure
    expect_equal (failure.identifier, "tavik_grab:settingsFailed", sprintf ("refused %d: identifier", k));
    expect_equal (failure.message, ["tavikmex_grab: " message], sprintf ("refused %d: message", k));
  end
  cameras = tavikmex_grab ("List");
  expect_equal (cameras(1).isOpen, 0, sprintf ("refused %d: the camera is closed", k));
  [f, printed, errorText] = grab_again (layout{:});
  expect_equal (errorText, "", sprintf ("refused %d: the next grab works", k));
end

## Integer classes reach the driver in their exact digits, beyond what a double holds (2^53), which
## the simulated camera's refusal quotes back.
exact = {
  int64(2)^60 + 1,              "1152921504606846977"
  intmin("int64"),              "-9223372036854775808"
  intmax("int64"),              "9223372036854775807"
  intmax("uint64"),             "18446744073709551615"
  uint64(2)^63 + 1,             "9223372036854775809"
  intmin("int8"),               "-128"
  intmax("uint32"),             "4294967295"
};
for k = 1:rows (exact)
  [value, digits] = exact{k, :};
  [f, printed, errorText] = grab_with (camera, "Settings", struct ("Gain", value), "Quiet", true);
  expect_equal (errorText, ["tavikmex_grab: tavik_grab: Failed to apply camera settings: Gain=" digits ...
                            ": expected a number from 0 to 100."], sprintf ("exact %s", class (value)));
end

## Bad forms: badArgument before the driver is loaded, which the malformed QCAM_SIM would report.
bad = {
  struct("Gain", [1 2]),             "'Settings': setting 'Gain' must be a real scalar or a text."
  struct("Gain", 1 + 2i),            "'Settings': setting 'Gain' must be a real scalar or a text."
  struct("Gain", {}),                "'Settings' takes a struct of feature names and values, struct('ExposureTime', 5000), or a text 'ExposureTime=5000 Gain=2'."
  struct("Gain", Inf),               "'Settings': setting 'Gain' must be a finite number."
  struct("Name", "a b"),             "'Settings': the value of setting 'Name' has a space, '=' or a control character, which the settings text cannot carry."
  struct("Name", ""),                "'Settings': setting 'Name' has an empty value."
  "Gain",                             "'Settings': setting 'Gain' is not NAME=VALUE."
  "=2",                               "'Settings': a setting has an empty name."
  "Ga.in=2",                          "'Settings': setting name 'Ga.in' has a character other than a letter, a digit or '_'."
  5,                                  "'Settings' takes a struct of feature names and values, struct('ExposureTime', 5000), or a text 'ExposureTime=5000 Gain=2'."
  repmat("x", 1, 4096),              "'Settings': the settings are longer than 4095 characters."
};
for k = 1:rows (bad)
  [settings, message] = bad{k, :};
  [f, printed, errorText] = grab_with ("width=wide", "Settings", settings);
  expect_equal (errorText, ["tavikmex_grab: tavik_grab: " message], sprintf ("bad form %d", k));
  expect_equal (printed, "", sprintf ("bad form %d: nothing loaded", k));
end

## The plug-in on a driver with the six operations only (the simulated camera built without
## TavikDriver_ApplySettings, first on the loader's path): settings are refused before any camera is
## opened with settingsNotSupported, and a call without them works as ever.
1;
setenv ("QCAM_SIM", "width=16;height=8;bits=8;fail=open:29");
clear tavikmex_grab;
try
  tavikmex_grab ("Settings", struct ("Gain", 2));
  error ("no error");
catch failure
  expect_equal (failure.identifier, "tavik_grab:settingsNotSupported", "identifier");
  expect_equal (failure.message,
                "tavikmex_grab: tavik_grab: The camera driver cannot apply settings: it has no TavikDriver_ApplySettings.",
                "message");
end
setenv ("QCAM_SIM", "width=16;height=8;bits=8");
clear tavikmex_grab;
[f, printed, errorText] = grab_again ("Layout", "image", "Quiet", true, "Settings", "");
expect_equal ({size(f), errorText}, {[8 16], ""}, "empty settings on the plain driver");

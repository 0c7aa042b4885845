## tavikmex_grab('Version') and the second output of 'List' in Octave: the plug-in's version and the
## driver that was loaded (the simulated one, from the loader's path), and a load that fails.
1;
setenv ("QCAM_SIM", "cameras=2");
clear tavikmex_grab;
printed = evalc ("v = tavikmex_grab ('Version');");
expect_equal (printed, "", "Version prints nothing");
expect_equal (fieldnames (v), {"version"; "driver"; "driverName"}, "Version's fields");
assert (! isempty (regexp (v.version, '^\d+\.\d+\.\d+$', 'once')), "version %s", v.version);
## The tests put the simulated driver's folder first on the loader's path; a build linking a vendor's
## library of a versioned soname (libQCamDriver.so.1) finds the simulator there under that name.
[~, file, ext] = fileparts (v.driver);
assert (! isempty (regexp ([file ext], '^libQCamDriver\.so(\.\d+)*$', 'once')), "driver's file %s", v.driver);
assert (exist (v.driver, "file") == 2, "driver %s exists", v.driver);
expect_equal (v.driverName, ["tavik_grab simulated camera driver " v.version], "driverName");

[cameras, driver] = tavikmex_grab ("List");
expect_equal (numel (cameras), 2, "List still gives the cameras");
expect_equal (driver, v, "List's second output is the Version struct");

## A driver that fails to load: no struct, the load's error.
setenv ("QCAM_SIM", "fail=load:4");
clear tavikmex_grab;
try
  evalc ("tavikmex_grab ('Version');");
  error ("test_version:noError", "Version with a failing load raised nothing");
catch err
  expect_equal (err.identifier, "tavik_grab:loadFailed", "failing load's identifier");
end
try
  tavikmex_grab ("Version", "Quiet", true);
  error ("test_version:noError", "Version with another input raised nothing");
catch err
  expect_equal (err.identifier, "tavik_grab:badArgument", "Version with another input");
end
setenv ("QCAM_SIM", "");
clear tavikmex_grab;

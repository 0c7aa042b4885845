## The prompt build script, as a user without CMake runs it: build into a fresh folder, then grab.
1;
driverDir = getenv ("TAVIK_DRIVER_DIR");
outDir = tempname ();
mkdir (outDir);
unwind_protect
  build_tavikmex_grab (driverDir, outDir);
  assert (isfile (fullfile (outDir, "tavikmex_grab.mex")), "no plug-in built");
  assert (isfile (fullfile (outDir, "tavikmex_grab.m")), "no help text beside it");
  addpath (outDir);
  assert (strcmp (fileparts (which ("tavikmex_grab")), outDir), "the new plug-in is not the one found");
  f = grab_with ("width=4;height=3;bits=8;pattern=index");
  expect_equal (f, int8 (reshape (0:11, 4, 3)), "frame from the prompt-built plug-in");
  clear tavikmex_grab;
  rmpath (outDir);
unwind_protect_cleanup
  confirm_recursive_rmdir (false, "local");
  rmdir (outDir, "s");
end_unwind_protect
disp ("build script: ok");

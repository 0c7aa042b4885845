## The prompt build script, as a user without CMake runs it: relative and absolute folders, called from
## one folder and used from another. The plug-in must load the driver from the folder it was given,
## wherever the session stands then. Run with no library path, so only the recorded run path counts.
1;

## The QCamDriver files mapped into this process.
function files = loaded_drivers ()
  files = unique (regexp (fileread ("/proc/self/maps"), '/\S*libQCamDriver\.so\S*', "match"));
end

simulator = fullfile (getenv ("TAVIK_DRIVER_DIR"), "libQCamDriver.so");
start = pwd;
root = tempname ();
mkdir (root);
root = canonicalize_file_name (root);
unwind_protect
  for folder = {"drv", "drv2", "work"}
    mkdir (fullfile (root, folder{1}));
  end
  copyfile (simulator, fullfile (root, "drv"));
  copyfile (simulator, fullfile (root, "drv2"));

  ## Driver folder and output folder as given, the folder current at the call, and what they mean.
  forms = {
    "../drv",                  "out",                        fullfile(root, "work"), ...
        fullfile(root, "drv"),  fullfile(root, "work", "out");
    fullfile(root, "drv2"),    fullfile(root, "absolute-out"), start, ...
        fullfile(root, "drv2"), fullfile(root, "absolute-out");
  };
  for k = 1:rows (forms)
    [driverGiven, outGiven, calledFrom, driverDir, outDir] = forms{k, :};
    form = sprintf ("build_tavikmex_grab ('%s', '%s') from %s", driverGiven, outGiven, calledFrom);
    cd (calledFrom);
    evalc ("build_tavikmex_grab (driverGiven, outGiven);");
    cd (root);
    assert (isfile (fullfile (outDir, "tavikmex_grab.mex")), "%s: no plug-in in %s", form, outDir);
    assert (isfile (fullfile (outDir, "tavikmex_grab.m")), "%s: no help text beside it", form);
    addpath (outDir);
    assert (strcmp (fileparts (which ("tavikmex_grab")), outDir), "%s: the new plug-in is not the one found", form);
    f = grab_with ("width=4;height=3;bits=8;pattern=index");
    expect_equal (f, int8 (reshape (0:11, 4, 3)), [form ": frame"]);
    expect_equal (loaded_drivers (), {fullfile(driverDir, "libQCamDriver.so")}, [form ": driver loaded"]);
    clear tavikmex_grab;
    rmpath (outDir);
  end

  ## Built and called from the script's own folder, as the README has it: the call finds the plug-in
  ## just built, and no file of that folder in its place.
  scriptFolder = fileparts (which ("build_tavikmex_grab"));
  outDir = fullfile (root, "from-script-folder");
  cd (scriptFolder);
  evalc ("build_tavikmex_grab (fullfile (root, 'drv'), outDir);");
  addpath (outDir);
  expect_equal (which ("tavikmex_grab"), fullfile (outDir, "tavikmex_grab.mex"), "called from the script's folder: found");
  f = grab_with ("width=4;height=3;bits=8;pattern=index");
  expect_equal (f, int8 (reshape (0:11, 4, 3)), "called from the script's folder: frame");
  clear tavikmex_grab;
  rmpath (outDir);

  ## Refusals name the folder or library they looked for, absolute, and make no output folder.
  cd (fullfile (root, "work"));
  refusals = {
    "../nowhere", ["driver folder not found: " fullfile(root, "work", "..", "nowhere")];
    ".",          ["no QCamDriver library in " fullfile(root, "work") " (looked for " ...
                   fullfile(root, "work", "libQCamDriver.so") ")"];
  };
  for k = 1:rows (refusals)
    [driverGiven, expected] = refusals{k, :};
    refused = false;
    try
      build_tavikmex_grab (driverGiven, "never");
    catch failure
      refused = true;
      assert (! isempty (strfind (failure.message, expected)), "refusal of '%s': %s", driverGiven, failure.message);
    end
    assert (refused, "build_tavikmex_grab ('%s') was not refused", driverGiven);
    assert (! isfolder ("never"), "refusal of '%s' made the output folder", driverGiven);
  end
unwind_protect_cleanup
  cd (start);
  confirm_recursive_rmdir (false, "local");
  rmdir (root, "s");
end_unwind_protect
disp ("build script: ok");

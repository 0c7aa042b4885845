## Every session closed, its stream stopped, by each clear that unloads the plug-in; Octave's
## clear mex unloads nothing, and the sessions stay open; the host's exit closes them too.
function test_session_clear ()
  setenv ("QCAM_SIM", "width=64;height=48;bits=12;cameras=2");
  qcamsim_call_count ("open");  # locks the driver in: the counts outlive the plug-in
  cases = {  # command, whether it closes the sessions
    "clear tavikmex_grab", true
    "clear functions",     true
    "clear -f",            true
    "clear all",           true
    "clear mex",           false
  };
  for k = 1:rows (cases)
    before = cellfun (@qcamsim_call_count, {"open", "close", "start", "stop"});
    [counts, stillOpen] = session_cleared (cases{k, 1});
    expect_equal (counts - before, [2, 2 * cases{k, 2}, 1, cases{k, 2}], [cases{k, 1} ": opens, closes, starts, stops"]);
    expect_equal (stillOpen, ! cases{k, 2}, [cases{k, 1} ": the handle after it"]);
    after = cellfun (@qcamsim_call_count, {"open", "close"});
    expect_equal (after(2), after(1), [cases{k, 1} ": every camera closed in the end"]);
  end

  ## The host's exit with a session streaming: the exit handler stops it and closes the camera, so
  ## the process ends at once and well (a thread left running in the unloaded plug-in would crash it).
  octave = getenv ("TAVIK_OCTAVE_CLI");
  plugin = fileparts (which ("tavikmex_grab"));
  code = sprintf (["addpath ('%s'); h = tavikmex_grab ('Open', 'Quiet', true, 'Settings', 'AcquisitionFrameRate=500');" ...
                   "tavikmex_grab ('Session', h, 'Start'); tavikmex_grab ('Session', h, 'GetData', 3); disp ('streaming');"], ...
                  plugin);
  [status, output] = system (sprintf ("%s --no-gui --norc --no-history --eval \"%s\" 2>&1", octave, code));
  expect_equal (status, 0, ["exit with a session streaming: " output]);
  expect_equal (strtrim (output), "streaming", "what the exiting session printed");
  disp ("session clear: ok");
end

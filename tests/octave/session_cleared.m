## session_cleared (COMMAND): opens two sessions on the simulated camera (cameras=2), one streaming,
## runs COMMAND, and returns how many cameras the driver saw opened and closed, and streams started and
## stopped, since its load, and whether the first handle still names a session. COMMAND runs in the
## base workspace, so that its clear leaves this function's variables, and this is a function file
## of its own, so that a clear of every function (clear all) leaves it to be read again.
function [counts, stillOpen] = session_cleared (command)
  h1 = tavikmex_grab ("Open", "Camera", 1, "Quiet", true, "Settings", "AcquisitionFrameRate=200");
  h2 = tavikmex_grab ("Open", "Camera", 2, "Quiet", true);
  tavikmex_grab ("Session", h1, "Start", "Ring", 4);
  evalin ("base", command);
  counts = cellfun (@qcamsim_call_count, {"open", "close", "start", "stop"});
  stillOpen = true;
  try
    tavikmex_grab ("Session", h1, "Peek");
  catch err
    stillOpen = false;
    expect_equal (err.identifier, "tavik_grab:badSession", [command ": the handle after it"]);
  end
  if (stillOpen)
    tavikmex_grab ("Session", h1, "Close");
    tavikmex_grab ("Session", h2, "Close");
  end
end

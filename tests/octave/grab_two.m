## Grabs once through [frame, info] = tavikmex_grab. With SETTINGS the simulated camera is set up
## afresh, as grab_with does; without, the driver stays as it is. Returns both outputs ([] when none
## came back), all that was printed and the error's text ('' when none).
function [frame, info, printed, errorText] = grab_two (settings)
  if (nargin > 0)
    setenv ("QCAM_SIM", settings);
    clear tavikmex_grab;
  end
  frame = [];
  info = [];
  errorText = "";
  printed = evalc ("[frame, info] = tavikmex_grab ();", "errorText = lasterr ();");
end

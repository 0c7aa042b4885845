## Grabs once through tavikmex_grab with the simulated camera set up by SETTINGS (QCAM_SIM), passing
## any further arguments on. Returns the frame ([] when none came back), all that was printed, the
## error's text ('' when none) and whether the plug-in assigned its output. The plug-in is cleared
## first, which unloads the driver with it, so each call starts from a fresh driver.
function [frame, printed, errorText, assigned] = grab_with (settings, varargin)
  setenv ("QCAM_SIM", settings);
  clear tavikmex_grab;
  [frame, printed, errorText, assigned] = grab_again (varargin{:});
end

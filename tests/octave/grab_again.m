## Calls tavikmex_grab once more in this session, with the driver as it is (see grab_with).
function [frame, printed, errorText, assigned] = grab_again (varargin)
  errorText = "";
  ## Called as a statement, the plug-in's first output becomes ans: its absence shows an
  ## unassigned output without relying on the host's wording for it.
  clear ans;
  printed = evalc ("tavikmex_grab (varargin{:});", "errorText = lasterr ();");
  assigned = exist ("ans", "var") == 1;
  if (assigned)
    frame = ans;
  else
    frame = [];
  end
end

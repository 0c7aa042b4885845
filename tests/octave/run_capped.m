## Runs CODE in a new octave-cli under an address-space cap (ulimit -v) EXTRA_MIB above what this
## session has mapped now, with the folders of this session's plug-in, simulated driver and tests on
## its path. Returns the child's exit status and everything it printed. The octave-cli run is
## TAVIK_OCTAVE_CLI, else the one of this Octave.
function [status, output] = run_capped (extra_mib, code)
  octave = getenv ("TAVIK_OCTAVE_CLI");
  if (isempty (octave))
    octave = fullfile (OCTAVE_HOME (), "bin", "octave-cli");
  end
  folders = {fileparts(mfilename ("fullpath")), fileparts(which ("tavikmex_grab")), ...
             fileparts(which ("qcamsim_configure"))};
  paths = sprintf (" --path '%s'", folders{:});
  status_text = fileread ("/proc/self/status");
  mapped_kib = str2double (regexp (status_text, 'VmSize:\s*(\d+)', "tokens", "once"){1});
  cap_kib = mapped_kib + extra_mib * 1024;
  command = sprintf ("ulimit -v %d && exec '%s' --no-gui --norc --no-history%s --eval '%s' 2>&1",
                     cap_kib, octave, paths, code);
  [status, output] = system (command);
end

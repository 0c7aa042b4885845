## session_soak (CALLS, LIMIT_KIB): CALLS calls on camera sessions in this one session of Octave, in
## cycles of an open, grabs, a series, features set, read and listed, a stream started, peeked, taken
## from and stopped, and the close; checks that every call did what it should, that every camera opened
## was closed, and that the resident memory grew by less than LIMIT_KIB (1024) from the end of the
## first tenth of the cycles to the end of the last. Prints the figures; errors when a check fails.
function session_soak (calls, limitKiB)
  if (nargin < 2)
    limitKiB = 1024;
  end
  setenv ("QCAM_SIM", "width=64;height=48;bits=12");
  clear tavikmex_grab;
  qcamsim_call_count ("open");
  opens = qcamsim_call_count ("open");
  closes = qcamsim_call_count ("close");
  cycle = {  # the call, what its first output must be: a size, or [] for none asked
    {"Open", "Quiet", true, "Settings", "AcquisitionFrameRate=1000"}, [1 1]
    {"Quiet", true},                                                 [64 48]
    {"Frames", 2, "Layout", "image", "Quiet", true},                 [48 64 2]
    {"Set", "Gain=2"},                                               []
    {"Get", "Gain"},                                                 [1 1]
    {"Features"},                                                    [1 5]
    {"Start", "Ring", 4},                                            []
    {"Peek", "Layout", "image"},                                     [48 64]
    {"GetData", 2},                                                  [64 48 2]
    {"Stop"},                                                        [1 1]
    {"Close"},                                                       []
  };
  cycles = max (2, ceil (calls / rows (cycle)));
  warmup = max (1, floor (cycles / 10));
  wrong = 0;
  for k = 1:cycles
    for c = 1:rows (cycle)
      inputs = cycle{c, 1};
      if (! strcmp (inputs{1}, "Open"))
        inputs = [{"Session", h}, inputs];
      end
      try
        if (isempty (cycle{c, 2}))
          tavikmex_grab (inputs{:});
        else
          out = tavikmex_grab (inputs{:});
          wrong += ! isequal (size (out), cycle{c, 2});
        end
        if (c == 1)
          h = out;
        end
      catch err
        wrong += 1;
        printf ("session_soak: cycle %d, call %d: %s\n", k, c, err.message);
      end
    end
    if (k == warmup)
      rssWarm = resident_kib ();
    end
  end
  rssEnd = resident_kib ();
  opened = qcamsim_call_count ("open") - opens;
  closed = qcamsim_call_count ("close") - closes;
  printf ("session_soak: %d calls in %d sessions, %d did otherwise than they should; %d opens, %d closes\n",
          cycles * rows (cycle), cycles, wrong, opened, closed);
  printf ("session_soak: resident memory after %d sessions %d KiB, after %d %d KiB, growth %d KiB\n",
          warmup, rssWarm, cycles, rssEnd, rssEnd - rssWarm);
  if (wrong > 0 || opened != cycles || closed != opened)
    error ("session_soak: some calls did not do what they should, or a camera was left open");
  end
  if (rssEnd - rssWarm >= limitKiB)
    error ("session_soak: resident memory grew by %d KiB (limit %d)", rssEnd - rssWarm, limitKiB);
  end
end

function kib = resident_kib ()
  status = fileread ("/proc/self/status");
  kib = str2double (regexp (status, 'VmRSS:\s*(\d+)', "tokens", "once"){1});
end

## soak (CALLS, LIMIT_KIB): calls tavikmex_grab CALLS times in this one session, alternating good
## grabs with grabs that fail at each step in turn, and checks that every call ended as it should and
## that the resident memory grew by less than LIMIT_KIB (1024) after warm-up, read at the same point
## of the cycle of calls both times. Prints the figures; errors when any check fails.
function soak (calls, limitKiB)
  if (nargin < 1)
    calls = 10000;
  end
  if (nargin < 2)
    limitKiB = 1024;
  end
  failures = {   # settings, how the call must end
    "fail=load:13",  "error"
    "fail=list:6",   "error"
    "fail=open:29",  "error"
    "fail=info:1",   "error"
    "fail=grab:15",  "empty"
    "fail=close:13", "frame"
  };
  ## What the plug-in holds between calls (the matrix it prepared for the next one, freed by a call
  ## that fails before the grab) follows the cycle of a good grab and each failure in turn, so the
  ## memory is read at the end of whole cycles: after warm-up (about a tenth of the calls, at most
  ## 500) and after the last whole cycle.
  cycle = 2 * rows (failures);
  if (calls < 2 * cycle)
    error ("soak: %d calls are too few; it takes at least %d (two cycles of a good grab and each failure)",
           calls, 2 * cycle);
  end
  warmup = cycle * max (1, floor (min (500, floor (calls / 10)) / cycle));
  lastRead = warmup + cycle * floor ((calls - warmup) / cycle);
  ## The first call loads the driver, which qcamsim_configure then steers.
  evalc ("first = tavikmex_grab;");
  goodCalls = 0; goodFrames = 0; wrongEnds = 0;
  for call = 1:calls
    if (mod (call, 2) == 1)
      settings = ""; expected = "frame";
    else
      k = mod (call / 2 - 1, rows (failures)) + 1;
      settings = failures{k, 1}; expected = failures{k, 2};
    end
    qcamsim_configure (settings);
    frame = []; failed = false;
    try
      evalc ("frame = tavikmex_grab;");
    catch
      failed = true;
    end
    switch (expected)
      case "error"
        ended = failed;
      case "empty"
        ended = ! failed && isempty (frame);
      otherwise
        ended = ! failed && isequal (size (frame), size (first)) && strcmp (class (frame), class (first));
    end
    wrongEnds += ! ended;
    if (isempty (settings))
      goodCalls += 1;
      goodFrames += ended;
    end
    if (call == warmup)
      rssWarm = resident_kib ();
    elseif (call == lastRead)
      rssEnd = resident_kib ();
    end
  end
  growth = rssEnd - rssWarm;
  printf ("soak: %d calls in one session, %d good grabs of %d succeeded, %d calls ended otherwise than expected\n",
          calls, goodFrames, goodCalls, wrongEnds);
  printf ("soak: resident memory after %d calls %d KiB, after %d calls %d KiB, growth %d KiB\n",
          warmup, rssWarm, lastRead, rssEnd, growth);
  if (wrongEnds > 0 || goodFrames != goodCalls)
    error ("soak: some calls did not end as they should");
  end
  if (growth >= limitKiB)
    error ("soak: resident memory grew by %d KiB (limit %d)", growth, limitKiB);
  end
end

function kib = resident_kib ()
  status = fileread ("/proc/self/status");
  kib = str2double (regexp (status, 'VmRSS:\s*(\d+)', "tokens", "once"){1});
end

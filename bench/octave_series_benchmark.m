## octave_series_benchmark (REPEATS, DELAYED_REPEATS, N): a series of N frames (10) in one call of
## tavikmex_grab beside N calls of one frame and beside the copy-free ideal of the series
## (ideal_grab (W, H, N): the host's array made first, the driver writing each frame into its slice,
## one open and one close), for the simulated camera's 1392 x 1040 12-bit frame. Once with no camera
## delays (REPEATS rounds, 41) and once with openms=50;grabms=10;closems=10 (DELAYED_REPEATS rounds,
## 5), the order of the three rotated every round after a dropped warm-up round. Prints the medians as
## time per frame, and the peak memory of a series beside the ideal's, for 8 MiB frames.
function octave_series_benchmark (repeats, delayedRepeats, n)
  if (nargin < 1)
    repeats = 41;
  end
  if (nargin < 2)
    delayedRepeats = 5;
  end
  if (nargin < 3)
    n = 10;
  end
  width = 1392; height = 1040;
  evalc ("tavikmex_grab;");  # loads the driver, which qcamsim_configure then sets up
  calls = {sprintf("f = tavikmex_grab ('Frames', %d, 'Quiet', true);", n),
           sprintf("for k = 1:%d, f = tavikmex_grab ('Quiet', true); end", n),
           sprintf("f = ideal_grab (%d, %d, %d);", width, height, n)};
  conditions = {"no camera delays", "", repeats; "openms=50;grabms=10;closems=10", "openms=50;grabms=10;closems=10", delayedRepeats};
  printf ("%-32s %14s %14s %14s %14s %14s\n", sprintf ("%d frames of 1392 x 1040", n), "series ms/frame",
          sprintf ("%d calls ms/frame", n), "ideal ms/frame", "series/ideal", sprintf ("series/%d calls", n));
  for c = 1:rows (conditions)
    [name, delays, rounds] = conditions{c, :};
    qcamsim_configure (sprintf ("width=%d;height=%d;bits=12;%s", width, height, delays));
    measure (calls, 1);  # warm-up, dropped
    m = 1000 * median (measure (calls, rounds), 1) / n;
    printf ("%-32s %14.3f %14.3f %14.3f %14.3f %14.3f\n", name, m(1), m(2), m(3), m(1) / m(3), m(1) / m(2));
    if (isempty (delays))
      undelayed = m;
    else
      bound = (50 + 10 * n + 10) / n;  # one open, n grabs, one close, per frame
      printf ("%-32s %14.3f ms/frame: one open + %d grabs + one close; series/that %.3f (target at most 1.05)\n",
              "  the camera's own time", bound, n, m(1) / bound);
      printf ("%-32s %14.3f ms/frame: that + the series' own work without delays; series/that %.3f\n",
              "  camera time + memory work", bound + undelayed(1), m(1) / (bound + undelayed(1)));
      printf ("%-32s %14.3f ms/frame: the ideal's own work without delays; ideal/camera time %.3f\n",
              "  (what the host adds)", undelayed(3), m(3) / bound);
    end
  end

  ## Peak memory of one call above what the process held before it, in frames: the first series of a
  ## geometry (a buffer of ours and one copy, with no array prepared from an earlier call), a later
  ## one (into the prepared array), and the ideal.
  ## The host copies a returned array once more, in the ideal as in the plug-in.
  mib = 8;
  qcamsim_configure (sprintf ("width=1024;height=%d;bits=12", mib * 512));
  frameKiB = mib * 1024;
  tavikmex_grab ("List");  # forgets the last geometry: the next series copies out of a buffer of ours
  first = peak_growth_kib (calls{1}) / frameKiB;
  later = peak_growth_kib (calls{1}) / frameKiB;
  ideal = peak_growth_kib (sprintf ("f = ideal_grab (1024, %d, %d);", mib * 512, n)) / frameKiB;
  printf (["peak memory of a call, in %d MiB frames: first series %.2f, later series %.2f, ideal %.2f;" ...
           " series above the ideal: first %.2f, later %.2f (target at most 1)\n"], mib, first, later, ideal,
          first - ideal, later - ideal);
end

## Each round calls the three in an order rotated by the round's number.
function times = measure (calls, rounds)
  times = zeros (rounds, numel (calls));
  for r = 1:rounds
    for j = 0:numel (calls) - 1
      c = mod (j + r, numel (calls)) + 1;
      clear f;  # the previous output is freed outside the timing
      tic;
      eval (calls{c});  # every call is quiet: nothing to capture
      times(r, c) = toc;
    end
  end
end

## The peak resident memory during CALL above the resident memory before it, in KiB. Writing 5 to
## clear_refs resets the peak to the current figure.
function kib = peak_growth_kib (call)
  clear f;
  fid = fopen ("/proc/self/clear_refs", "w");
  fputs (fid, "5");
  fclose (fid);
  before = status_kib ("VmRSS");
  eval (call);
  kib = status_kib ("VmHWM") - before;
end

function kib = status_kib (field)
  kib = str2double (regexp (fileread ("/proc/self/status"), [field ':\s*(\d+)'], "tokens", "once"){1});
end

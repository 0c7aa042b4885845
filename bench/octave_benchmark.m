## octave_benchmark (SIZES_MIB, REPEATS): times tavikmex_grab for 16-bit frames of each size beside
## the copy-free ideal (ideal_grab) and the host's floor (zeroed_matrix), medians over REPEATS calls
## of each, interleaved, in this one session; prints the medians and the ratios.
function octave_benchmark (sizes, repeats)
  if (nargin < 1)
    sizes = [1 8 64];
  end
  if (nargin < 2)
    repeats = 21;
  end
  width = 1024;
  evalc ("tavikmex_grab;");  # loads the driver, which qcamsim_configure then sizes
  printf ("%-8s %12s %12s %12s %14s %14s\n", "frame", "plug-in ms", "ideal ms", "floor ms", "plug-in/ideal",
          "plug-in/floor");
  printf ("%-8s %12s %12s %12s %14s %14s   %s\n", "", "", "", "", "", "", "(plug-in / ideal / floor)");
  for mib = sizes
    height = mib * 512;
    qcamsim_configure (sprintf ("width=%d;height=%d;bits=12", width, height));
    times = zeros (repeats, 3);
    faults = zeros (repeats, 3);
    calls = {"f = tavikmex_grab;", "f = ideal_grab (width, height);", "f = zeroed_matrix (width, height);"};
    for r = 1:repeats
      for k = 1:3
        clear f;  # the previous matrix is freed outside the timing
        before = minor_faults (); tic;
        evalc (calls{k});
        times(r, k) = toc; faults(r, k) = minor_faults () - before;
      end
    end
    m = 1000 * median (times, 1);
    pf = median (faults, 1);
    printf ("%-8s %12.3f %12.3f %12.3f %14.3f %14.3f   page faults %d / %d / %d\n", sprintf ("%d MiB", mib),
            m(1), m(2), m(3), m(1) / m(2), m(1) / m(3), pf(1), pf(2), pf(3));
  end
end

## Minor page faults of this process so far (the tenth field of /proc/self/stat).
function n = minor_faults ()
  fields = strsplit (fileread ("/proc/self/stat")(index (fileread ("/proc/self/stat"), ")") + 2:end), " ");
  n = str2double (fields{8});
end

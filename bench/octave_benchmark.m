## octave_benchmark (SIZES, REPEATS): times tavikmex_grab for 16-bit frames beside the copy-free
## ideal (ideal_grab: the host's matrix made first, the driver writing into it) and the host's cost
## of a zeroed matrix of the same size (zeroed_matrix, a reference: work that skips the host's
## zeroing can go below it). SIZES is a cell array of sizes in MiB and the word "default" (the
## simulated camera's 1392 x 1040 frame); sizes that memory cannot hold three times over are skipped
## and said so. One pass over every size is a warm-up and is dropped; then REPEATS rounds, the order
## of the three calls rotated each round. Prints medians, page faults per call and the ratios. Then
## what a frame of the largest size costs the 4 x 3 grab after it (small_after_large).
function octave_benchmark (sizes, repeats)
  if (nargin < 1)
    sizes = {1, "default", 8, 64, 256};
  end
  if (nargin < 2)
    repeats = 21;
  end
  evalc ("tavikmex_grab;");  # loads the driver, which qcamsim_configure then sizes
  frames = {};
  for k = 1:numel (sizes)
    [width, height, name] = frame_of (sizes{k});
    needKiB = 3 * width * height * 2 / 1024;
    if (needKiB > available_kib ())
      printf ("%s: skipped, %d MiB of memory available and %d MiB needed\n", name,
              round (available_kib () / 1024), round (needKiB / 1024));
      continue;
    end
    frames{end + 1} = {width, height, name};
  end

  calls = {"f = tavikmex_grab;", "f = ideal_grab (width, height);", "f = zeroed_matrix (width, height);"};
  measure (frames, calls, 1);  # warm-up, dropped
  [times, faults] = measure (frames, calls, repeats);

  printf ("%-14s %11s %11s %11s %14s %16s   %s\n", "frame", "plug-in ms", "ideal ms", "zeroed ms",
          "plug-in/ideal", "plug-in/zeroed", "page faults per call (plug-in / ideal / zeroed)");
  for k = 1:numel (frames)
    m = 1000 * median (times{k}, 1);
    pf = median (faults{k}, 1);
    printf ("%-14s %11.3f %11.3f %11.3f %14.3f %16.3f   %d / %d / %d\n", frames{k}{3}, m(1), m(2), m(3),
            m(1) / m(2), m(1) / m(3), pf(1), pf(2), pf(3));
  end
  if (! isempty (frames))
    small_after_large (frames{end}, repeats);
  end
end

## Each round calls the three in an order rotated by the round's number.
function [times, faults] = measure (frames, calls, repeats)
  times = cell (1, numel (frames));
  faults = cell (1, numel (frames));
  for k = 1:numel (frames)
    [width, height] = deal (frames{k}{1:2});
    qcamsim_configure (sprintf ("width=%d;height=%d;bits=12", width, height));
    times{k} = zeros (repeats, numel (calls));
    faults{k} = zeros (repeats, numel (calls));
    for r = 1:repeats
      for j = 0:numel (calls) - 1
        c = mod (j + r, numel (calls)) + 1;
        clear f;  # the previous matrix is freed outside the timing
        before = minor_faults (); tic;
        evalc (calls{c});
        times{k}(r, c) = toc; faults{k}(r, c) = minor_faults () - before;
      end
    end
  end
end

## The call after a large frame prepares a matrix of that frame's geometry, which a 4 x 3 frame
## cannot use: what that costs the small call. Three pairs, each an untimed grab and then a timed
## 4 x 3 grab: after the plug-in's grab of the large frame; after the ideal's grab of it, the
## plug-in's last frame a 4 x 3 one (the same large work before, so the same cold caches, but no
## matrix prepared for it); and after the plug-in's 4 x 3 grab. The order of the pairs is rotated
## every round, and the first round is a warm-up, dropped.
function small_after_large (large, repeats)
  [width, height, name] = deal (large{:});
  small = "width=4;height=3;bits=12";
  large_settings = sprintf ("width=%d;height=%d;bits=12", width, height);
  times = zeros (repeats + 1, 3);
  for r = 0:repeats
    for j = 0:2
      c = mod (j + r, 3) + 1;
      if (c == 1)
        qcamsim_configure (large_settings);
        evalc ("f = tavikmex_grab;");
      else
        qcamsim_configure (small);
        evalc ("f = tavikmex_grab;");
        if (c == 2)
          clear f;
          qcamsim_configure (large_settings);
          f = ideal_grab (width, height);
        end
      end
      clear f;
      qcamsim_configure (small);
      tic;
      evalc ("f = tavikmex_grab;");
      times(r + 1, c) = toc;
      clear f;
    end
  end
  m = 1000 * median (times(2:end, :), 1);
  printf ("\n4 x 3 grab after: %-18s %-30s %-16s %s\n", ["plug-in " name], ["ideal " name ", plug-in 4 x 3"],
          "plug-in 4 x 3", "ratios to the last two");
  printf ("%30.3f ms %27.3f ms %13.3f ms %10.2f %6.2f\n", m(1), m(2), m(3), m(1) / m(2), m(1) / m(3));
end

function [width, height, name] = frame_of (size)
  if (ischar (size))
    width = 1392; height = 1040; name = "1392 x 1040";
  else
    width = 1024; height = size * 512; name = sprintf ("%d MiB", size);
  end
end

function kib = available_kib ()
  kib = str2double (regexp (fileread ("/proc/meminfo"), 'MemAvailable:\s*(\d+)', "tokens", "once"){1});
end

## Minor page faults of this process so far (the tenth field of /proc/self/stat).
function n = minor_faults ()
  stat = fileread ("/proc/self/stat");
  fields = strsplit (stat(index (stat, ")") + 2:end), " ");
  n = str2double (fields{8});
end

## octave_stream_call (N, SETTINGS): one call of tavikmex_grab for a series of N frames with the camera's
## SETTINGS (a text of NAME=VALUE pairs), timed from its start to its return, the stream benchmark's
## contender in Octave. Prints the call's seconds and the process's CPU seconds over it (every thread's),
## the frames returned, those whole and the frames the stream says were lost.
function octave_stream_call (n, settings)
  started = tic ();
  cpuBefore = cputime ();
  [frames, info] = tavikmex_grab ('Frames', n, 'Settings', settings, 'Quiet', true);
  cpu = cputime () - cpuBefore;
  seconds = toc (started);
  whole = sum ([info.grabStatus] == 0 & [info.errorCode] == 0);
  printf ("seconds: %.6f\ncpu: %.6f\nframes: %d\nwhole: %d\nlost: %d\n", seconds, cpu, numel (info), whole,
          sum (double ([info.lostBefore])));
endfunction

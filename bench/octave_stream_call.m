## octave_stream_call (N, SETTINGS): two calls of tavikmex_grab in one session, each for a series of N
## frames with the camera's SETTINGS (a text of NAME=VALUE pairs), each timed from its start to its
## return: the stream benchmark's contender in Octave. The session's first call of a geometry takes the
## frames into a buffer of the plug-in's and copies them out; the next one is grabbed straight into the
## output prepared by the first. Prints, for the first and then again, the call's seconds and the
## process's CPU seconds over it (every thread's), the frames returned, those whole and the frames the
## stream says were lost.
function octave_stream_call (n, settings)
  for call = {"first", "again"}
    started = tic ();
    cpuBefore = cputime ();
    [frames, info] = tavikmex_grab ('Frames', n, 'Settings', settings, 'Quiet', true);
    cpu = cputime () - cpuBefore;
    seconds = toc (started);
    whole = sum ([info.grabStatus] == 0 & [info.errorCode] == 0);
    printf ("%s seconds: %.6f\n%s cpu: %.6f\n%s frames: %d\n%s whole: %d\n%s lost: %d\n", call{1}, seconds, call{1},
            cpu, call{1}, numel (info), call{1}, whole, call{1}, sum (double ([info.lostBefore])));
    clear frames info;  # as a session that keeps no frames of its own between calls
  end
endfunction

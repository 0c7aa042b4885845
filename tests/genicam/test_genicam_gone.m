## tavikmex_grab with the GenICam driver and the fake camera gone: the open's status is printed and the
## call raises the failed open's error, in time.
function test_genicam_gone ()
  setenv ("QCAM_GENICAM", "interfaces=none;address=127.0.0.1;pixelformat=Mono8");
  started = tic ();
  identifier = "";
  printed = evalc ("try, tavikmex_grab (); catch err, identifier = err.identifier; end");
  seconds = toc (started);
  expect_equal (identifier, "tavik_grab:openFailed", "error identifier");
  if (isempty (strfind (printed, "QCam_Err: qerrDriverConnection\n")))
    error ("the open's status was not printed:\n%s", printed);
  end
  if (seconds >= 15)
    error ("the failed open took %.1f s", seconds);
  end
  printf ("plug-in with the camera gone: %.2f s\n", seconds);
end

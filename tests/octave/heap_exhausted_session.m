## Run under an address-space cap (see test_memory_short): a driver whose grab exhausts the C heap
## and then answers a camera fault. Octave's own printing cannot work then, and it is not asked to:
## the camera is closed every time, the grab's texts are printed once it is, exactly as without the
## exhausted heap, and the next call grabs. Ends with an error on any difference.
function heap_exhausted_session ()
  index_frame = int8 (reshape (0:11, 4, 3));
  fault = "width=4;height=3;bits=8;pattern=index;fail=grab:15";
  setenv ("QCAM_SIM", fault);
  clear tavikmex_grab;
  grab_again ();  # loads the driver: the calls below find it loaded
  [f, reference] = grab_again ();
  assert (! isempty (strfind (reference, "tavik_grab: Failed to grab frame.\n")), reference);
  for call = 1:3
    qcamsim_configure ([fault ";exhaustheap=1"]);
    [f, printed, errorText] = grab_again ();
    expect_equal (errorText, "", sprintf ("error of exhausting grab %d", call));
    expect_equal (printed, reference, sprintf ("printed by exhausting grab %d", call));

    qcamsim_configure ("width=4;height=3;bits=8;pattern=index");
    [f, printed, errorText] = grab_again ();
    expect_equal (errorText, "", sprintf ("error of the grab after exhausting grab %d", call));
    expect_equal (f, index_frame, sprintf ("the grab after exhausting grab %d", call));
  end
  disp ("heap exhausted: ok");
end

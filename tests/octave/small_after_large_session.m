## Run under an address-space cap (see test_memory_short): after a 100 MiB frame, with less memory
## left than that, a 24-byte grab. The call after the large frame first prepares a matrix of that
## frame's size, before any camera is opened; the host cannot make it and ends that call with its own
## error, the driver never reached. The call after it prepares nothing and grabs. Ends with an error
## on any difference.
function small_after_large_session ()
  setenv ("QCAM_SIM", "width=5120;height=10240;bits=16");
  clear tavikmex_grab;
  [large, printed, errorText] = grab_again ();
  expect_equal (errorText, "", "error of the 100 MiB grab");
  expect_equal (size (large), [5120 10240], "the 100 MiB frame");

  held = hold_what_is_left (16);
  small = "width=4;height=3;bits=16;pattern=index";
  qcamsim_configure (small);
  [f, printed, errorText, assigned] = grab_again ();
  assert (! isempty (strfind (errorText, "failed to allocate 104857600 bytes")), "not the host's error: '%s'", errorText);
  assert (isempty (strfind (errorText, "tavik_grab:")), "one of ours, not the host's error: '%s'", errorText);
  expect_equal (printed, "", "printed by the call the host ended");
  assert (! assigned, "an output from the call the host ended");

  [f, printed, errorText] = grab_again ();
  expect_equal (errorText, "", "error of the grab after the ended call");
  expect_equal (f, int16 (reshape (typecast (uint8 (0:23), "int16"), 4, 3)), "the 24-byte frame");
  assert (! isempty (strfind (printed, " isOpen: 0\n")), printed);
  clear held;
  disp ("small after large: ok");
end

## Takes the address space that is left in blocks from 1 GiB down to SMALLEST_MIB, then gives one
## block of that size back: between SMALLEST_MIB and twice that is left.
function blocks = hold_what_is_left (smallest_mib)
  blocks = {};
  mib = 1024;
  while (mib >= smallest_mib)
    try
      blocks{end + 1} = zeros (mib * 2^20, 1, "int8");
    catch
      mib /= 2;
    end
  end
  blocks(end) = [];
end

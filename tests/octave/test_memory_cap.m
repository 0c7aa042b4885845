## Run under an address-space cap of about 3 GB (the test's command sets it): a pixel buffer that the
## C heap cannot give, and a matrix that the host cannot make, leave no camera locked and no buffers
## piling up, and the session grabs again afterwards.
1;
function kib = address_space_kib ()
  status = fileread ("/proc/self/status");
  kib = str2double (regexp (status, 'VmSize:\s*(\d+)', "tokens", "once"){1});
end

index_frame = int8 (reshape (0:11, 4, 3));

## A driver that reports an absurd image size: no buffer, the camera closed, the step's error.
setenv ("QCAM_SIM", "width=65535;height=65535;bits=8;imagesize=4294967295");
clear tavikmex_grab;
[f, printed, errorText, assigned] = grab_again ();
assert (! isempty (strfind (errorText, "tavik_grab: Failed to allocate frame buffer.")), errorText);
assert (! assigned, "an output after a refused buffer");
err = [];
try
  evalc ("[frame, info] = tavikmex_grab;");
catch err
end
expect_equal (err.identifier, "tavik_grab:allocationFailed", "identifier of a refused buffer");
expect_equal (err.message, "tavikmex_grab: tavik_grab: Failed to allocate frame buffer.", "message of a refused buffer");
qcamsim_configure ("width=4;height=3;bits=8;pattern=index");
[f, printed, errorText] = grab_again ();
expect_equal (errorText, "", "error of the grab after a refused buffer");
expect_equal (f, index_frame, "grab after a refused buffer");

## A driver that claims a frame far larger than the 200 MB it delivered: the host cannot make the
## matrix and ends the call itself. Ten such calls hold one buffer at most (ten would be 2 GB).
liar = "width=10000;height=10000;bits=16;returnwidth=65535;returnheight=65535";
qcamsim_configure (liar);
before = address_space_kib ();
for call = 1:10
  [f, printed, errorText, assigned] = grab_again ();
  assert (! isempty (strfind (errorText, "failed to allocate")), "call %d: %s", call, errorText);
  assert (isempty (strfind (errorText, "tavik_grab:")), "call %d: not the host's own error: %s", call, errorText);
  assert (! assigned, "call %d: an output", call);
  if (call == 1)
    afterFirst = address_space_kib ();
  end
end
afterTen = address_space_kib ();
## The host's own error carries the host's identifier (none in Octave), never one of ours.
err = [];
try
  evalc ("[frame, info] = tavikmex_grab;");
catch err
end
expect_equal (err.identifier, "", "identifier of the host's own error");
printf ("memory cap: address space %d KiB before, %d KiB after one ended call, %d KiB after ten\n",
        before, afterFirst, afterTen);
assert (afterFirst - before > 150000, "the ended call's buffer should still be held: %d KiB", afterFirst - before);
assert (afterTen - afterFirst < 50000, "ended calls piled up buffers: +%d KiB", afterTen - afterFirst);

## The next call frees the held buffer and grabs: the camera was closed before the host ended the call.
qcamsim_configure ("width=4;height=3;bits=8;pattern=index");
[f, printed, errorText] = grab_again ();
expect_equal (errorText, "", "error of the grab after the host ended calls");
expect_equal (f, index_frame, "grab after the host ended calls");
assert (address_space_kib () - before < 50000, "the held buffer outlived the next call");

## The unload frees a held buffer too.
qcamsim_configure (liar);
grab_again ();
held = address_space_kib ();
clear tavikmex_grab;
assert (held - address_space_kib () > 150000, "clear tavikmex_grab left the held buffer");

disp ("memory cap: ok");

## tavikmex_grab with the GenICam driver grabs the fake camera's Mono8 pattern, (x + y + frame id) mod 255,
## twice in a row with frame numbers one apart.
function test_genicam_grab ()
  setenv ("QCAM_GENICAM", "interfaces=none;address=127.0.0.1;pixelformat=Mono8");
  [first, info] = tavikmex_grab ();
  [second, again] = tavikmex_grab ();
  expect_equal (class (first), "int8", "class of the frame");
  expect_equal (size (first), [512 512], "size of the frame");
  [x, y] = ndgrid (0:511, 0:511);  # the matrix is width-by-height: frame(x + 1, y + 1) is pixel (x, y)
  for grab = {{first, info}, {second, again}}
    [frame, record] = grab{1}{:};
    expect_equal (record.bits, 8, "bits");
    expect_equal (record.grabStatus, 0, "grab status");
    expect_equal (record.errorCode, 0, "errorCode");
    pixels = double (typecast (frame(:), "uint8"));
    expected = mod (x(:) + y(:) + record.frameNumber, 255);
    expect_equal (sum (pixels != expected), 0, sprintf ("pixels off the pattern of frame %d", record.frameNumber));
  end
  expect_equal (again.frameNumber, mod (info.frameNumber, 65535) + 1, "frame number of the next grab");
  printf ("frames %d and %d of the fake camera, %d-by-%d, as expected\n", info.frameNumber, again.frameNumber,
          rows (first), columns (first));
end

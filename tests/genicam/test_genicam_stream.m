## tavikmex_grab with the GenICam driver takes a series of 100 from the fake camera's stream at 50 frames a
## second: the camera's consecutive frames, ids one apart, none lost, each frame in its own slice with
## the camera's pattern of its own frame number.
function test_genicam_stream ()
  setenv ("QCAM_GENICAM", "interfaces=none;address=127.0.0.1;pixelformat=Mono8");
  started = tic ();
  [frames, info] = tavikmex_grab ('Frames', 100, 'Settings', 'AcquisitionFrameRate=50', 'Quiet', true);
  printf ("tavikmex_grab ('Frames', 100) at 50 a second: %.2f s\n", toc (started));
  expect_equal (size (frames), [512 512 100], "size of the series");
  expect_equal (numel (info), 100, "records");
  expect_equal (class (info(1).frameId), "uint64", "class of frameId");
  ids = double ([info.frameId]);
  expect_equal (ids(1) > 0, true, "first frame id");
  expect_equal (ids - ids(1), 0:99, "frame ids one apart");
  expect_equal (double ([info.lostBefore]), zeros (1, 100), "frames lost before each");
  expect_equal ([info.grabStatus], zeros (1, 100), "grab statuses");
  [x, y] = ndgrid (0:511, 0:511);  # the matrix is width-by-height: frame(x + 1, y + 1) is pixel (x, y)
  off = 0;
  for k = 1:100
    pixels = double (typecast (reshape (frames(:, :, k), [], 1), "uint8"));
    off += any (pixels != mod (x(:) + y(:) + info(k).frameNumber, 255));
  end
  expect_equal (off, 0, "frames off the pattern of their own frame number");
  printf ("ids %d to %d, none lost\n", ids(1), ids(end));
end

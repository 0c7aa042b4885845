## The matrix a user receives: class by depth, shape, byte placement, signedness, the picture's range
## at each depth, short buffers.
1;

## Depth to class at every bound; above 64 bits an empty int32 and the message with the depth.
depths  = {0, 8, 9, 16, 17, 32, 33, 64};
classes = {"int8", "int8", "int16", "int16", "int32", "int32", "int64", "int64"};
for i = 1:numel (depths)
  [f, printed, errorText] = grab_with (sprintf ("width=4;height=3;bits=%d", depths{i}));
  expect_equal (errorText, "", sprintf ("error at %d bits", depths{i}));
  expect_equal (class (f), classes{i}, sprintf ("class at %d bits", depths{i}));
  expect_equal (size (f), [4 3], sprintf ("size at %d bits", depths{i}));
end
for bits = [65 65535]
  [f, printed] = grab_with (sprintf ("width=4;height=3;bits=%d", bits));
  expect_equal (f, zeros (0, 0, "int32"), sprintf ("matrix at %d bits", bits));
  message = sprintf ("tavik_grab: Unsupported bit depth: %d\n", bits);
  expect_equal (printed(end - numel (message) + 1:end), message, sprintf ("last message at %d bits", bits));
end

## Byte k of the buffer lands at row mod(k, 4) + 1, column floor(k / 4) + 1.
f = grab_with ("width=4;height=3;bits=8;pattern=index");
expect_equal (f, int8 (reshape (0:11, 4, 3)), "8-bit frame");

## 12-bit pixels arrive in int16, two buffer bytes an element, low byte first.
f = grab_with ("width=4;height=3;bits=12;pattern=index");
expect_equal (f, reshape (typecast (uint8 (0:23), "int16"), 4, 3), "12-bit frame");

## Signed classes: an 8-bit pixel of 200 reads -56.
f = grab_with ("width=256;height=1;bits=8;pattern=index");
expect_equal (f(201), int8 (-56), "pixel 200");

## The picture itself: 12-bit values, the mark in the top-left corner of the image only.
f = grab_with ("");
expect_equal (size (f), [1392 1040], "default frame size");
expect_equal ([min(f(:)) max(f(:))], int16 ([0 4095]), "12-bit range");
expect_equal (f(1, 1), int16 (4095), "corner mark");
assert (f(end, 1) < 4095 && f(1, end) < 4095 && f(end, end) < 4095, "only the top-left corner is marked");

## The picture at every depth whose words the plug-in reads: its brightest value, 2^bits - 1 read
## as unsigned, in the top-left corner and nowhere above it (a pixel packed into fewer bytes than
## its element would read with a neighbour's bytes on top).
for bits = [8 12 17 24 32 40 48 56 64]
  f = grab_with (sprintf ("width=16;height=8;bits=%d", bits));
  pixels = typecast (f(:), ["u" class(f)]);
  brightest = cast (bitshift (intmax ("uint64"), bits - 64), class (pixels));
  expect_equal (pixels(1), brightest, sprintf ("top-left pixel at %d bits", bits));
  expect_equal (max (pixels), brightest, sprintf ("brightest pixel at %d bits", bits));
end

## A record wider than the frame the driver drew: the buffer fills the matrix's leading bytes and
## the rest stay zero.
f = grab_with ("width=4;height=3;bits=24;pattern=index;returnwidth=5");
expect_equal (class (f), "int32", "24-bit class");
expect_equal (typecast (f(:), "uint8")', uint8 ([0:47 zeros(1, 12)]), "short buffer");

## A driver that claims more bytes than it was given: nothing past the buffer or the matrix.
f = grab_with ("width=4;height=3;bits=24;pattern=index;returnwidth=5;returnsize=100000");
expect_equal (typecast (f(:), "uint8")', uint8 ([0:47 zeros(1, 12)]), "raised bufferSize");
f = grab_with ("width=4;height=3;bits=8;pattern=index;returnsize=5");
expect_equal (f, int8 (reshape ([0:4 zeros(1, 7)], 4, 3)), "lowered bufferSize");

## Zero width and a negative one.
f = grab_with ("width=0;height=3;bits=12");
expect_equal (f, zeros (0, 3, "int16"), "zero width");
[f, printed] = grab_with ("width=-4;height=3;bits=8");
expect_equal (f, zeros (0, 0, "int8"), "negative width");
assert (! isempty (strfind (printed, "tavik_grab: Invalid frame size: -4 x 3\n")), printed);

disp ("matrix output: ok");

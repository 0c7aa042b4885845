## Fails the test with WHAT, the value found and the value expected, unless they are equal in
## class, size and content.
function expect_equal (found, expected, what)
  if (! isequal (class (found), class (expected)) || ! isequal (size (found), size (expected))
      || ! isequal (found, expected))
    error ("%s:\n  found    %s %s: %s\n  expected %s %s: %s", what, class (found), mat2str (size (found)),
           disp_text (found), class (expected), mat2str (size (expected)), disp_text (expected));
  end
end

function text = disp_text (value)
  if (ischar (value))
    text = ["\"" strrep(value, "\n", "\\n") "\""];
  else
    text = mat2str (value);
  end
end

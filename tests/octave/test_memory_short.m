## Sessions short of memory, each in its own octave-cli under an address-space cap above what this
## session maps: a driver whose grab exhausts the C heap, under three caps; and a small frame after a
## large one with less memory left than the large one took.
1;
function check_capped (extra_mib, session)
  [status, output] = run_capped (extra_mib, session);
  printf ("%s, cap +%d MiB:\n%s", session, extra_mib, output);
  assert (status == 0, "%s under a cap of +%d MiB ended with status %d", session, extra_mib, status);
end

evalc ("tavikmex_grab;");  # this session maps the plug-in and the driver too, as each child will
for extra_mib = [150 250 400]
  check_capped (extra_mib, "heap_exhausted_session");
end
check_capped (400, "small_after_large_session");
disp ("memory short: ok");

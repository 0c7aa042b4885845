# The project's tests: GoogleTest's labelled by kind, scripts run inside GNU Octave or pytest, and tests
# skipped for a reason they print.

# tavik_discover_tests(TARGET LABELS LABEL... [PROPERTIES NAME VALUE...]): gtest_discover_tests, every
# case it finds labelled with the LABELs. gtest_discover_tests passes its PROPERTIES on one value each,
# which would split a list of labels: they are set by a script of their own that ctest reads after
# the list of cases.
function(tavik_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LABELS;PROPERTIES")
  if(NOT arg_LABELS OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tavik_discover_tests(${target}): give LABELS (unknown: ${arg_UNPARSED_ARGUMENTS})")
  endif()
  # NO_PRETTY_VALUES: a parameterised case is named by its index, not by a dump of its value, so that
  # ctest's lines stay short.
  gtest_discover_tests(${target} TEST_LIST ${target}_cases NO_PRETTY_VALUES PROPERTIES ${arg_PROPERTIES})
  set(labels_script ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(CONFIGURE OUTPUT ${labels_script} CONTENT [[
# Read by ctest after the cases of @target@ are listed: their labels.
if(@target@_cases)
  set_tests_properties(${@target@_cases} PROPERTIES LABELS "@arg_LABELS@")
endif()
]] @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_script})
endfunction()

# tavik_add_skipped_test(NAME REASON [LABEL...]): a test that prints "skipped: REASON" and is reported by
# CTest as skipped, not as passed, so that what did not run shows in every summary; labelled as the test
# it stands for would be.
function(tavik_add_skipped_test name reason)
  add_test(NAME ${name} COMMAND sh -c "printf 'skipped: %s\\n' \"$0\"; exit 77" "${reason}")
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS "${ARGN}")
endfunction()

# tavik_sanitizer_preload(VAR): VAR is the ASan and UBSan runtimes of this compiler, colon-separated for
# LD_PRELOAD. A sanitized library loads into an uninstrumented host (Octave, Python) only with these
# loaded first in the process.
function(tavik_sanitizer_preload var)
  set(runtimes)
  foreach(runtime libasan.so libubsan.so)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND runtimes ${runtime_path})
  endforeach()
  list(JOIN runtimes ":" preload)
  set(${var} "${preload}" PARENT_SCOPE)
endfunction()

# tavik_add_octave_test(NAME EVAL CODE PATH FOLDER... [ADDRESS_SPACE_KIB KIB] [ENVIRONMENT_MODIFICATION OP...]
#                       [LABELS LABEL...] [LAUNCHER COMMAND...]):
# CODE run by octave-cli without the GUI, the user's start-up files or history, with FOLDERs on
# Octave's path. ADDRESS_SPACE_KIB runs it under that address-space cap (ulimit -v), so that the C heap
# and the host really run out. LAUNCHER runs octave-cli (xvfb-run -a, for figures). Labelled octave,
# and LABELS too.
function(tavik_add_octave_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EVAL;ADDRESS_SPACE_KIB" "PATH;ENVIRONMENT_MODIFICATION;LABELS;LAUNCHER")
  set(labels octave ${arg_LABELS})
  if(NOT arg_EVAL OR NOT arg_PATH OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tavik_add_octave_test(${name}): give EVAL and PATH (unknown: ${arg_UNPARSED_ARGUMENTS})")
  endif()
  set(octave ${arg_LAUNCHER} ${OctaveMex_OCTAVE_CLI} --no-gui --norc --no-history)
  foreach(folder IN LISTS arg_PATH)
    list(APPEND octave --path ${folder})
  endforeach()
  list(APPEND octave --eval ${arg_EVAL})

  if(arg_ADDRESS_SPACE_KIB)
    # AddressSanitizer cannot reserve its shadow memory under such a cap.
    if(TAVIK_SANITIZE)
      tavik_add_skipped_test(${name} "an address-space cap (ulimit -v) leaves AddressSanitizer no room for its shadow memory"
                             ${labels})
      return()
    endif()
    add_test(NAME ${name} COMMAND sh -c "ulimit -v ${arg_ADDRESS_SPACE_KIB} && exec \"$0\" \"$@\"" ${octave})
  else()
    add_test(NAME ${name} COMMAND ${octave})
  endif()

  # The checking build's plug-in needs the sanitizer runtimes loaded ahead of the uninstrumented host.
  # Octave's own allocations kept to its exit are suppressed by name, which needs the whole stack of
  # each (the fast unwinder stops at the host's first frame without a frame pointer).
  if(TAVIK_SANITIZE)
    tavik_sanitizer_preload(preload)
    list(APPEND arg_ENVIRONMENT_MODIFICATION
         "LD_PRELOAD=set:${preload}"
         "ASAN_OPTIONS=set:fast_unwind_on_malloc=0"
         "LSAN_OPTIONS=set:suppressions=${CMAKE_SOURCE_DIR}/tests/octave/octave-host.supp:print_suppressions=0"
         "UBSAN_OPTIONS=set:halt_on_error=1:print_stacktrace=1")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  if(arg_ENVIRONMENT_MODIFICATION)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION "${arg_ENVIRONMENT_MODIFICATION}")
  endif()
endfunction()

# tavik_add_pytest(NAME PYTHON TESTS PACKAGE_DIR): pytest on the folder TESTS with PYTHON, the package
# importable from PACKAGE_DIR. In the checking build the module runs behind the sanitizer runtimes:
# the interpreter keeps its objects to the end, so the leak check is off, and an allocation that cannot
# be had answers null, as the C heap does, for the tests that ask for too much. Labelled python.
function(tavik_add_pytest name python tests package_dir)
  add_test(NAME ${name} COMMAND ${python} -m pytest -q -p no:cacheprovider ${tests})
  set(environment "PYTHONPATH=set:${package_dir}" "PYTHONDONTWRITEBYTECODE=set:1")
  if(TAVIK_SANITIZE)
    tavik_sanitizer_preload(preload)
    list(APPEND environment "LD_PRELOAD=set:${preload}"
         "ASAN_OPTIONS=set:detect_leaks=0:allocator_may_return_null=1:abort_on_error=0"
         "UBSAN_OPTIONS=set:halt_on_error=1:print_stacktrace=1")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION "${environment}" LABELS python)
endfunction()

// A message sink for tests that keeps everything printed through it.
#ifndef TAVIK_TESTS_CAPTURE_SINK_H
#define TAVIK_TESTS_CAPTURE_SINK_H

#include <string>

extern std::string capturedText;

int captureSink(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif

// The printf-style output through which all of the grab's text goes.
#ifndef TAVIK_CORE_MESSAGE_SINK_H
#define TAVIK_CORE_MESSAGE_SINK_H

// mexPrintf in the plug-in, printf in the console; the text carries its own line ends.
#if defined(__GNUC__)
typedef int (*MessageSink)(const char *format, ...) __attribute__((format(printf, 1, 2)));
#else
typedef int (*MessageSink)(const char *format, ...);
#endif

#endif

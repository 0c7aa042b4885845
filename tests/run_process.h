// Runs a program as a child process and collects its standard output, standard error and exit status.
#ifndef TAVIK_TESTS_RUN_PROCESS_H
#define TAVIK_TESTS_RUN_PROCESS_H

#include <string>
#include <utility>
#include <vector>

struct ProcessResult {
    std::string standardOutput;
    std::string standardError;
    int exitStatus = -1;  // -1 when the child did not exit normally
};

// What the child's standard descriptors are: by default standard input reads /dev/null and both
// outputs are collected; each can instead be closed, or an output be /dev/full (its writes fail).
enum class ChildStream { usual, closed, full };
struct ChildStreams {
    ChildStream input = ChildStream::usual;
    ChildStream output = ChildStream::usual;
    ChildStream error = ChildStream::usual;
};

// environment: variables set (or, with a null value, removed) on top of this process's own.
// The words of TAVIK_TEST_WRAPPER, when set (say "valgrind --error-exitcode=99"), go before the program.
ProcessResult runProcess(const std::vector<std::string> &arguments,
                         const std::vector<std::pair<std::string, const char *>> &environment,
                         ChildStreams streams = {});

// The same, with Ctrl-C: SIGINT sent to the child once its standard output holds interruptAfter, as a
// user at a terminal presses it after seeing that text.
ProcessResult runProcessInterrupted(const std::vector<std::string> &arguments,
                                    const std::vector<std::pair<std::string, const char *>> &environment,
                                    const std::string &interruptAfter);

#endif

// What the benchmarks that time whole processes share: a run with its output kept in a file, the rounds' order, their median.
#ifndef TAVIK_BENCH_PROCESS_ROUNDS_H
#define TAVIK_BENCH_PROCESS_ROUNDS_H

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

// One process's run: whether it started, whether it was waited for, and then its wait status, the
// seconds from its start to its end, the CPU seconds it used (user and system, all its threads) and
// its peak resident size in KiB.
struct ProcessRun {
    bool started;
    bool waited;
    int status;
    double seconds;
    double cpuSeconds;
    long peakKib;
};

// Runs arguments[0] with arguments and environment, its output and errors into the file outputPath,
// which is read afterwards, so that reading it costs the run nothing. A program that cannot start is
// said on stderr under the benchmark's name.
inline ProcessRun runIntoFile(const char *benchmark, std::vector<std::string> &arguments, char *const *environment,
                              const char *outputPath) {
    ProcessRun run{false, false, 0, 0.0, 0.0, 0};
    std::vector<char *> argv;
    for (std::string &argument : arguments) {
        argv.push_back(&argument[0]);
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    auto start = std::chrono::steady_clock::now();
    pid_t child;
    int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        fprintf(stderr, "%s: cannot start %s: %s\n", benchmark, argv[0], strerror(spawned));
        return run;
    }
    run.started = true;
    struct rusage usage;
    run.waited = wait4(child, &run.status, 0, &usage) == child;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (run.waited) {
        run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
        run.peakKib = usage.ru_maxrss;
    }
    return run;
}

inline std::string readAll(const char *path) {
    std::string text;
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        return text;
    }
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) {
        text.append(chunk, got);
    }
    fclose(file);
    return text;
}

// The contender that runs at turn of round among count, the order rotated by one every round, so that
// no contender always runs after the same one; round -1, the warm-up, runs in the first round's order.
inline int rotatedContender(int turn, int round, int count) {
    return (turn + (round < 0 ? 0 : round)) % count;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

#endif

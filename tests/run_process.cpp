// fork/exec with both output pipes drained together, so that neither can fill up and stall the child.
#include "run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

namespace {

// Puts what the stream asks for on fd: the usual file (the null device or the pipe), nothing, or /dev/full.
void setUpDescriptor(int fd, ChildStream stream, int usual) {
    if (stream == ChildStream::closed) {
        close(fd);
        return;
    }
    int file = stream == ChildStream::full ? open("/dev/full", O_WRONLY) : usual;
    dup2(file, fd);
}

// interruptAfter: SIGINT to the child once its standard output holds that text; null: none.
ProcessResult runOnce(std::vector<std::string> words,
                      const std::vector<std::pair<std::string, const char *>> &environment, ChildStreams streams,
                      const std::string *interruptAfter = nullptr) {
    ProcessResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        return result;
    }
    pid_t child = fork();
    if (child == 0) {
        for (const auto &variable : environment) {
            if (variable.second) {
                setenv(variable.first.c_str(), variable.second, 1);
            } else {
                unsetenv(variable.first.c_str());
            }
        }
        int devNull = open("/dev/null", O_RDONLY);
        setUpDescriptor(0, streams.input, devNull);
        setUpDescriptor(1, streams.output, outPipe[1]);
        setUpDescriptor(2, streams.error, errPipe[1]);
        // The program gets its standard descriptors alone, as from a shell.
        for (int fd : {devNull, outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
            if (fd > 2) {
                close(fd);
            }
        }
        std::vector<char *> argv;
        for (std::string &word : words) {
            argv.push_back(&word[0]);
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.standardOutput, &result.standardError};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char chunk[4096];
                ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
                if (got > 0) {
                    sinks[i]->append(chunk, static_cast<size_t>(got));
                    if (interruptAfter != nullptr && i == 0 &&
                        result.standardOutput.find(*interruptAfter) != std::string::npos) {
                        kill(child, SIGINT);
                        interruptAfter = nullptr;
                    }
                } else {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The words of TAVIK_TEST_WRAPPER, which go before the program.
std::vector<std::string> wrapperWords() {
    std::vector<std::string> words;
    const char *wrapper = getenv("TAVIK_TEST_WRAPPER");
    if (wrapper != nullptr) {
        std::istringstream stream(wrapper);
        for (std::string word; stream >> word;) {
            words.push_back(word);
        }
    }
    return words;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string> &arguments,
                         const std::vector<std::pair<std::string, const char *>> &environment, ChildStreams streams) {
    const char *wrapper = getenv("TAVIK_TEST_WRAPPER");
    std::vector<std::string> words = wrapperWords();
    words.insert(words.end(), arguments.begin(), arguments.end());
    ProcessResult result = runOnce(words, environment, streams);
    // Now and then wine fails to start a process at all: status 1, not a byte on either stream. The
    // programs tried here print before every exit, so that signature is the wrapper's, and one more
    // start tells it from a fault of ours, which would come back the same.
    if (wrapper != nullptr && result.exitStatus == 1 && result.standardOutput.empty() &&
        result.standardError.empty()) {
        result = runOnce(words, environment, streams);
    }
    return result;
}

ProcessResult runProcessInterrupted(const std::vector<std::string> &arguments,
                                    const std::vector<std::pair<std::string, const char *>> &environment,
                                    const std::string &interruptAfter) {
    std::vector<std::string> words = wrapperWords();
    words.insert(words.end(), arguments.begin(), arguments.end());
    return runOnce(words, environment, {}, &interruptAfter);
}

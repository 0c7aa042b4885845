// The stand-in host's record of the last plug-in call as the gateway tests compare it.
#ifndef TAVIK_TESTS_HOST_CALLS_H
#define TAVIK_TESTS_HOST_CALLS_H

#include <string>

#include "stand_in_host.h"

// The host's events without the prints, which tests compare as text.
inline std::string hostCalls() {
    std::string calls;
    for (const char *event = standInLastCall()->events; *event; ++event) {
        if (*event != 'P') {
            calls += *event;
        }
    }
    return calls;
}

#endif

// A GigE Vision camera's bootstrap registers read with one GVCP request of our own, without taking control.
#include "genicam_gvcp.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

enum {
    gvcpPort = 3956,
    gvcpKey = 0x42,
    gvcpFlagAcknowledge = 0x01,
    gvcpReadRegister = 0x0080,
    gvcpReadRegisterAck = 0x0081,
    gvcpRequestId = 0x7a60  // the ids start after it; the answer names its request's back
};

// The control channel privilege first (a camera that answers one register gives it), then the MAC
// address, high and low, and the 16-byte serial number.
const uint32_t registers[] = {0x0a00, 0x0008, 0x000c, 0x00d8, 0x00dc, 0x00e0, 0x00e4};
const int registerCount = sizeof registers / sizeof registers[0];

void putBig16(uint8_t *at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

uint32_t big32(const uint8_t *at) {
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

long millisecondsNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

}  // namespace

bool gvcpNormalMac(const char *text, char *mac) {
    int digits[12];
    int count = 0;
    for (const char *c = text; c != nullptr && *c != '\0'; ++c) {
        int value = *c >= '0' && *c <= '9' ? *c - '0' : *c >= 'a' && *c <= 'f' ? *c - 'a' + 10
                  : *c >= 'A' && *c <= 'F' ? *c - 'A' + 10 : -1;
        if (value >= 0) {
            if (count == 12) {
                return false;
            }
            digits[count++] = value;
        } else if (*c != ':' && *c != '-' && *c != '.') {
            return false;
        }
    }
    if (count != 12) {
        return false;
    }
    for (int byte = 0; byte < 6; ++byte) {
        snprintf(mac + byte * 3, 4, byte < 5 ? "%x%x:" : "%x%x", digits[byte * 2], digits[byte * 2 + 1]);
    }
    return true;
}

namespace {

// Sends READREG requests for the first wanted registers until each has its value or the deadline
// passes. A camera may answer fewer registers than asked (Aravis' fake camera answers the first
// alone): the rest are asked again, from the first unanswered one.
GvcpAnswer readRegisters(int socketFd, long deadline, int wanted, uint32_t *values) {
    int answered = 0;
    uint16_t requestId = gvcpRequestId;
    while (answered < wanted) {
        int asked = wanted - answered;
        uint8_t request[8 + 4 * registerCount] = {gvcpKey, gvcpFlagAcknowledge};
        putBig16(request + 2, gvcpReadRegister);
        putBig16(request + 4, static_cast<uint32_t>(4 * asked));
        putBig16(request + 6, ++requestId);
        for (int i = 0; i < asked; ++i) {
            uint8_t *at = request + 8 + 4 * i;
            putBig16(at, registers[answered + i] >> 16);
            putBig16(at + 2, registers[answered + i] & 0xffffu);
        }
        size_t requestSize = 8 + 4 * static_cast<size_t>(asked);
        if (send(socketFd, request, requestSize, 0) != static_cast<ssize_t>(requestSize)) {
            return errno == ECONNREFUSED ? gvcpRefused : gvcpNoAnswer;
        }
        int got = 0;
        while (got == 0) {
            long left = deadline - millisecondsNow();
            pollfd waiting{socketFd, POLLIN, 0};
            if (left <= 0 || poll(&waiting, 1, static_cast<int>(left)) <= 0) {
                return gvcpNoAnswer;
            }
            uint8_t reply[8 + 4 * registerCount];
            ssize_t length = recv(socketFd, reply, sizeof reply, 0);
            if (length < 0) {
                if (errno == ECONNREFUSED) {
                    return gvcpRefused;
                }
                continue;
            }
            // An answer of another request, or one that refused the read, is not the camera's word on these.
            int count = length >= 12 ? static_cast<int>((length - 8) / 4) : 0;
            bool ours = count > 0 && count <= asked && big32(reply) >> 16 == 0 &&
                        (big32(reply) & 0xffffu) == gvcpReadRegisterAck && (big32(reply + 4) & 0xffffu) == requestId;
            if (ours) {
                for (int i = 0; i < count; ++i) {
                    values[answered + i] = big32(reply + 8 + 4 * i);
                }
                got = count;
            }
        }
        answered += got;
    }
    return gvcpAnswered;
}

// The first wanted registers of the camera at this address, within timeoutMs.
GvcpAnswer readFrom(const char *address, int timeoutMs, int wanted, uint32_t *values) {
    sockaddr_in camera{};
    camera.sin_family = AF_INET;
    camera.sin_port = htons(gvcpPort);
    if (inet_pton(AF_INET, address, &camera.sin_addr) != 1) {
        return gvcpNoAnswer;
    }
    int socketFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0) {
        return gvcpNoAnswer;
    }
    // Connected: only the camera's answers arrive, and the system's word that nothing listens there too.
    GvcpAnswer answer = connect(socketFd, reinterpret_cast<sockaddr *>(&camera), sizeof camera) == 0
                            ? readRegisters(socketFd, millisecondsNow() + timeoutMs, wanted, values)
                            : gvcpNoAnswer;
    close(socketFd);
    return answer;
}

}  // namespace

GvcpAnswer gvcpReadPrivilege(const char *address, int timeoutMs, uint32_t *privilege) {
    return readFrom(address, timeoutMs, 1, privilege);
}

GvcpAnswer gvcpReadBootstrap(const char *address, int timeoutMs, GvcpBootstrap *bootstrap) {
    uint32_t values[registerCount] = {};
    GvcpAnswer answer = readFrom(address, timeoutMs, registerCount, values);
    if (answer != gvcpAnswered) {
        return answer;
    }
    bootstrap->privilege = values[0];
    uint32_t macHigh = values[1], macLow = values[2];
    snprintf(bootstrap->mac, sizeof bootstrap->mac, "%02x:%02x:%02x:%02x:%02x:%02x", (macHigh >> 8) & 0xffu,
             macHigh & 0xffu, macLow >> 24, (macLow >> 16) & 0xffu, (macLow >> 8) & 0xffu, macLow & 0xffu);
    for (int i = 0; i < 16; ++i) {
        char c = static_cast<char>(values[3 + i / 4] >> (24 - 8 * (i % 4)));
        bootstrap->serial[i] = c >= 0x20 && c <= 0x7e ? c : '\0';
    }
    bootstrap->serial[16] = '\0';
    return gvcpAnswered;
}

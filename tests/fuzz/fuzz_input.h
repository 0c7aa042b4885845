// Reads the fuzzer's bytes as the values a driver answers; zeros once the input runs out.
#ifndef TAVIK_TESTS_FUZZ_FUZZ_INPUT_H
#define TAVIK_TESTS_FUZZ_FUZZ_INPUT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

struct FuzzInput {
    const uint8_t *data;
    size_t size;
    size_t position;

    uint8_t byte() { return position < size ? data[position++] : 0; }

    uint32_t word() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<uint32_t>(byte()) << (8 * i);
        }
        return value;
    }

    // Mostly small values, which reach the interesting paths; sometimes any 32-bit value.
    uint32_t smallOrAny(uint32_t smallLimit) {
        uint8_t selector = byte();
        return selector < 224 ? word() % (smallLimit + 1) : word();
    }

    // Mostly success, the already-loaded status often, any status sometimes.
    int32_t status() {
        uint8_t selector = byte();
        if (selector < 176) {
            return 0;
        }
        if (selector < 192) {
            return 7;
        }
        return static_cast<int32_t>(word());
    }
};

#endif

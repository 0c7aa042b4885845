// A build tool: writes the Python package's _steps.py, the core's table of failing steps as Python.
#include <stdio.h>

#include "grab_failures.h"

int main(int argumentCount, char **arguments) {
    if (argumentCount != 2) {
        fprintf(stderr, "usage: write_step_errors OUTPUT.py\n");
        return 2;
    }
    FILE *out = fopen(arguments[1], "w");
    if (out == nullptr) {
        perror(arguments[1]);
        return 1;
    }
    size_t rowCount = 0;
    const GrabFailure *rows = grabFailureRows(&rowCount);
    fprintf(out, "\"\"\"The failing steps of the grab, from the core's table (core/grab_failures.cpp); written by the build.\"\"\"\n\n");
    fprintf(out, "# step name: (the exception's class name, the step's message)\n");
    fprintf(out, "STEPS = {\n");
    for (size_t k = 0; k < rowCount; ++k) {
        // The message without its line end; none of the table's texts holds a quote or a backslash.
        const char *message = rows[k].message;
        size_t length = 0;
        while (message[length] != '\0' && message[length] != '\n') {
            ++length;
        }
        fprintf(out, "    \"%s\": (\"%s\", \"%.*s\"),\n", rows[k].name, rows[k].exception, static_cast<int>(length),
                message);
    }
    fprintf(out, "}\n");
    return fclose(out) == 0 ? 0 : 1;
}

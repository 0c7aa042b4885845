// A build tool: writes the Python package's _ends.py, the core's table of every way a run ends as Python.
#include <stdio.h>

#include "run_ends.h"

namespace {

// A text of the table as a Python literal, without its line end, or None. None of the table's texts
// holds a quote, a backslash or any line end but its last.
void writeText(FILE *out, const char *text) {
    if (text == nullptr) {
        fputs("None", out);
        return;
    }
    int length = 0;
    while (text[length] != '\0' && text[length] != '\n') {
        ++length;
    }
    fprintf(out, "\"%.*s\"", length, text);
}

}  // namespace

int main(int argumentCount, char **arguments) {
    if (argumentCount != 2) {
        fprintf(stderr, "usage: write_run_ends OUTPUT.py\n");
        return 2;
    }
    FILE *out = fopen(arguments[1], "w");
    if (out == nullptr) {
        perror(arguments[1]);
        return 1;
    }
    size_t rowCount = 0;
    const RunEndRow *rows = runEndRows(&rowCount);
    fputs("\"\"\"Every way a run ends, from the core's table (core/run_ends.cpp); written by the build.\"\"\"\n\n"
          "from typing import Dict, NamedTuple, Optional\n\n\n"
          "class End(NamedTuple):\n"
          "    \"\"\"One end: what the package raises for it and what python3 -m tavik_grab answers.\"\"\"\n\n"
          "    exception: Optional[str]  # the class raised for it; None: none of the package's\n"
          "    step: Optional[str]  # that exception's .step\n"
          "    text: Optional[str]  # its text, where the end has one of its own\n"
          "    exit_status: Optional[int]  # python3 -m tavik_grab's and the console's; None: neither ends so\n\n\n"
          "# The end's name, as the extension names how a run ended: the failed step's, else its own.\n"
          "ENDS: Dict[str, End] = {\n",
          out);
    for (size_t k = 0; k < rowCount; ++k) {
        const RunEndRow &row = rows[k];
        fprintf(out, "    \"%s\": End(", row.name);
        writeText(out, row.exception);
        fputs(", ", out);
        writeText(out, row.pythonStep);
        fputs(", ", out);
        writeText(out, row.text);
        if (row.exitStatus == exitNone) {
            fputs(", None),\n", out);
        } else {
            fprintf(out, ", %d),\n", row.exitStatus);
        }
    }
    fputs("}\n", out);
    return fclose(out) == 0 ? 0 : 1;
}

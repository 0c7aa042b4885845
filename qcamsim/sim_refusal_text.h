// The one line that refuses a malformed setting of the simulated camera.
#ifndef TAVIK_QCAMSIM_SIM_REFUSAL_TEXT_H
#define TAVIK_QCAMSIM_SIM_REFUSAL_TEXT_H

#include <stddef.h>

// Writes "setting 'SETTING': REASON" into out (outSize bytes, terminator included). The setting
// (settingLength bytes, any bytes at all) shows printable ASCII as itself and everything else, the
// backslash included, as a C escape, and is cut with "..." between whole characters to the room the
// reason leaves it, so that the line is one readable line and the reason always comes whole.
void formatRefusal(char *out, size_t outSize, const char *setting, size_t settingLength, const char *reason);

#endif

// The project's version as text, from TAVIK_VERSION, which the build takes from the top CMakeLists.txt.
#ifndef TAVIK_CORE_TAVIK_VERSION_H
#define TAVIK_CORE_TAVIK_VERSION_H

// Defined bare (-DTAVIK_VERSION=1.0.0) and made text here, so that no build has to quote it for its
// compiler's command line (mex, MSVC, a shell).
#ifndef TAVIK_VERSION
#  error "TAVIK_VERSION is not defined: the build passes the project's version, as in -DTAVIK_VERSION=1.0.0"
#endif
#define TAVIK_TEXT_OF_TOKENS(tokens) #tokens
#define TAVIK_TEXT_OF(macro) TAVIK_TEXT_OF_TOKENS(macro)
#define TAVIK_VERSION_TEXT TAVIK_TEXT_OF(TAVIK_VERSION)

#endif

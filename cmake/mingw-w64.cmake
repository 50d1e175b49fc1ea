# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads compilers).
# Used by the Windows core (windows/); tests run through wine where it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_triplet x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ run-time linked in, so an executable needs no DLL beside the system's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(ACCTCHECK_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(ACCTCHECK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ACCTCHECK_WINE})
endif()

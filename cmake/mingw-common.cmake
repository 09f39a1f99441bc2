# Shared by the two mingw-w64 toolchain files: the posix-thread compilers, the target's own
# libraries only, and executables that need no DLL beyond the system's.
set(CMAKE_C_COMPILER ${STIMULUS_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${STIMULUS_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${STIMULUS_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${STIMULUS_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthreads linked in: the .exe files run from a plain folder.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests built here run under Wine (wine64 for 64-bit programs).
find_program(STIMULUS_WINE NAMES wine wine64)
if(STIMULUS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${STIMULUS_WINE})
endif()

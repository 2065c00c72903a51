# The part of the mingw-w64 cross builds both architectures share (posix threading model).
# The including toolchain file sets CMAKE_SYSTEM_PROCESSOR and RYN_MINGW_TRIPLE first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${RYN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RYN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RYN_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${RYN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# ctest runs the .exe tests under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# Cross toolchain for the Windows x64 build (scripts/windows): Debian's
# mingw-w64 with the posix-thread compilers, whose libstdc++ has std::mutex
# and std::thread (the win32-thread ones of GCC 12 have neither).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUMA_MINGW_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${QUMA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUMA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QUMA_MINGW_PREFIX}-windres)
set(CMAKE_AR ${QUMA_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QUMA_MINGW_PREFIX}-ranlib CACHE FILEPATH "")

# Headers and libraries come from the toolchain's sysroot only; programs
# (python, the generators) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QUMA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The wide Win32 API, Windows 10 and later.
set(CMAKE_C_FLAGS_INIT "-DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0A00")
set(CMAKE_CXX_FLAGS_INIT "-DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0A00")
# The C and C++ runtimes and winpthread linked in, so that a DLL needs
# nothing beside it but system DLLs.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests built with this toolchain run under wine64.
find_program(QUMA_WINE64 NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(QUMA_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUMA_WINE64})
endif()

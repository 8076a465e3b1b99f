# Cross-builds for 32-bit x86 (Debian: g++-i686-linux-gnu).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VELUNOR_TRIPLE i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
# Doubles in SSE registers, not the x87's 80-bit ones, so that each operation rounds as on the
# other processors and the record's colour figures come out the same.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

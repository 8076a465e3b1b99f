# Cross-builds for big-endian, 64-bit (Debian: g++-s390x-linux-gnu).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VELUNOR_TRIPLE s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

# net-snmp's configuration header is generated per architecture; its type
# sizes shape every structure the driver shares with the library. A native
# header picked up by a cross build (armhf: long is 4 bytes, x86-64: 8) would
# compile silently and corrupt sessions and PDUs at run time.
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)

# Checked on every configure: a cached answer would outlive a changed toolchain.
unset(LVC_NETSNMP_CONFIG_MATCHES_TARGET CACHE)
cmake_push_check_state(RESET)
set(CMAKE_REQUIRED_INCLUDES ${NETSNMP_INCLUDE_DIRS})
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles([=[
#include <net-snmp/net-snmp-config.h>
static_assert(SIZEOF_LONG == sizeof(long), "net-snmp-config.h is for another architecture");
static_assert(SIZEOF_INT == sizeof(int), "net-snmp-config.h is for another architecture");
int main() { return 0; }
]=] LVC_NETSNMP_CONFIG_MATCHES_TARGET)
cmake_pop_check_state()

if(NOT LVC_NETSNMP_CONFIG_MATCHES_TARGET)
  message(FATAL_ERROR "net-snmp-config.h found through '${NETSNMP_INCLUDE_DIRS}' does not match the target "
                      "architecture (SIZEOF_LONG differs from sizeof(long)); a cross build needs the "
                      "target's net-snmp headers (tools/install-deps --armhf)")
endif()

# The same end-to-end scenarios once more, run by a Windows build under Wine
# (the host's 64-bit Wine; the 32-bit build by an i386 Wine under
# qemu-i386, tests/windows/wine_i386_setup.sh), in the prefix of the
# Wine fixture made once per test run in tests/windows/ (one booted prefix,
# copies of it handed out by ctest as resources, one test to a copy at a
# time: wine_prefix.h), WINEDEBUG=-all: the
# cases every runner plays (e2e_cases) with the Wine runner in place of the
# native one, the planted-library cases, which need a copy of the
# executable, and the execution-state cases, which read Wine's log of it. The native suite's own cases stay out: the Windows build of the
# board writes no I2C capture (it has no libpcap), the console cases try the
# native build on a pseudo-terminal, and the short reads come from a library
# in LD_PRELOAD, which cannot reach a Windows program's C runtime.
# The display scan meets the board's USER32 stand-in (wine_runner.cpp); the
# Windows build has no variant of it, and a run without it would meet Wine's
# own, so no scenario of these may take USER32 away or want it lacking an
# export. The session suite below goes without it on purpose.
set(wine_loader /usr/lib/wine/wine64)
# The file versions the stand-ins carry.
include(${PROJECT_SOURCE_DIR}/sim/stand_in_versions.cmake)
set(wine_server /usr/lib/wine/wineserver64)

# rxflash_wine_target(<target> <prefix> <resource> <suffix> <fixture> <holder> [property value...]):
# <target> runs the tool in a copy of <prefix>, the one ctest allots its
# test as the resource <resource> or else the first free one, or in
# <prefix> itself with <resource> "" (then the properties given must keep
# its tests apart), whose desktop the program <holder> holds up (none with
# ""); its tests are wine_<build><suffix>.*, with the properties given. Its
# main runs a case that Wine failed once more (wine_repair.h). Called by
# rxflash_wine_suite, whose variables it reads.
function(rxflash_wine_target target prefix resource suffix fixture holder)
  target_sources(${target} PRIVATE desktop_hold.cpp wine_prefix.cpp wine_repair.cpp wine_runner.cpp wine_server.cpp
                                   wine_system_directory.cpp)
  target_link_libraries(${target} PRIVATE e2e_harness GTest::gtest)
  rxflash_test_headers(${target})
  target_compile_definitions(
    ${target}
    PRIVATE RXFLASH_WINDOWS_EXECUTABLE="${EXE}"
            RXFLASH_WINDOWS_SIM_LIBS_DIR="${windows_build}/sim/libs"
            RXFLASH_WINDOWS_SIM_VARIANTS_DIR="${windows_build}/sim/variants"
            RXFLASH_WINDOWS_PLANTED_LIBRARY="${windows_build}/sim/planted/planted.dll"
            RXFLASH_WINE_LOADER="${wine_loader}"
            RXFLASH_WINE_SERVER="${wine_server}"
            RXFLASH_WINE_PREFIX="${prefix}"
            RXFLASH_WINE_PREFIX_RESOURCE="${resource}"
            RXFLASH_WINE_PREFIX_COPIES=${RXFLASH_WINE_PREFIX_COPIES}
            RXFLASH_WINE_SYSTEM_DIRECTORY="${SYSTEM_DIRECTORY}"
            RXFLASH_WINE_I386_DIR="${I386_DIR}"
            RXFLASH_SIM_VERSION_NVAPI="${SIM_VERSION_nvapi.dll}"
            RXFLASH_SIM_VERSION_ATIPDLXX="${SIM_VERSION_atipdlxx.dll}"
            RXFLASH_SIM_VERSION_KAV="${SIM_VERSION_KAV.DLL}"
            RXFLASH_WINDOWS_CONSOLE_EVENT="${CONSOLE_EVENT}"
            RXFLASH_WINE_SH="${PROJECT_SOURCE_DIR}/scripts/wine.sh"
            RXFLASH_DESKTOP_SETUP="${PROJECT_SOURCE_DIR}/tests/windows/wine_desktop_setup.sh"
            RXFLASH_DESKTOP_HOLDER="${holder}")
  add_dependencies(${target} rxflash_windows_${build} console_event_${build})
  gtest_discover_tests(
    ${target} DISCOVERY_TIMEOUT ${RXFLASH_DISCOVERY_TIMEOUT}
    TEST_PREFIX "wine_${build}${suffix}."
    NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${RXFLASH_RUN_TEST_TIMEOUT} LABELS wine FIXTURES_REQUIRED ${fixture} ${ARGN})
endfunction()

# rxflash_wine_suite(<build>): the suites for the Windows build <build> (x86,
# x64) that tests/windows/ registered with rxflash_wine_build.
function(rxflash_wine_suite build)
  foreach(property EXE PREFIX RESOURCE SESSION_PREFIX SYSTEM_DIRECTORY I386_DIR FIXTURE SESSION_FIXTURE CONSOLE_EVENT
                   DESKTOP_HOLDER MUTEX_KEEPER)
    get_property(${property} GLOBAL PROPERTY RXFLASH_WINE_${build}_${property})
  endforeach()
  if(NOT EXE OR NOT PREFIX)
    message(STATUS "No Windows ${build} build to run under Wine: its end-to-end scenarios do not run")
    return()
  endif()
  if(NOT EXISTS ${wine_loader})
    message(STATUS "${wine_loader} missing (Debian package wine64): the end-to-end scenarios do not run under Wine")
    return()
  endif()
  get_filename_component(windows_build ${EXE} DIRECTORY)
  get_filename_component(windows_build ${windows_build} DIRECTORY)
  set(target e2e_wine_${build}_tests)
  add_executable(${target} execution_state_test.cpp planted_library_test.cpp)
  target_link_libraries(${target} PRIVATE e2e_cases)
  # The diagnostic log's cases, one run at a time and every path's exit
  # status on the shipped build only: each case is two or three runs, or a
  # path the 64-bit build takes alike.
  if(build STREQUAL "x86")
    target_sources(${target} PRIVATE diagnostic_log_test.cpp exit_status_test.cpp one_run_at_a_time_test.cpp
                                     receiver_mutex_test.cpp)
    target_compile_definitions(${target} PRIVATE RXFLASH_EXAMPLE_SCENARIOS="${PROJECT_SOURCE_DIR}/sim/scenarios"
                                                 RXFLASH_WINDOWS_MUTEX_KEEPER="${MUTEX_KEEPER}")
    add_dependencies(${target} mutex_keeper_${build})
  endif()
  rxflash_wine_target(${target} ${PREFIX} ${RESOURCE} "" ${FIXTURE} "" RESOURCE_GROUPS ${RESOURCE}:1)
  # The session's end during an update (shutdown, restart, log-off), in a
  # prefix of its own whose programs may have windows (Wine's null display
  # driver) and whose relay log names the guard's calls: wineboot -e -s asks
  # every window in the prefix, so these runs take it one at a time.
  set(target e2e_wine_session_${build}_tests)
  add_executable(${target} session_end_test.cpp session_guard.cpp wine_log.cpp)
  rxflash_wine_target(${target} ${SESSION_PREFIX} "" "_session" ${SESSION_FIXTURE} ${DESKTOP_HOLDER} RESOURCE_LOCK
                      ${SESSION_PREFIX})
endfunction()

# How a test process picks its prefix from what ctest allotted it.
add_executable(wine_prefix_tests wine_prefix.cpp wine_prefix_test.cpp)
target_include_directories(wine_prefix_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(wine_prefix_tests PRIVATE GTest::gtest_main)
rxflash_test_headers(wine_prefix_tests)
gtest_discover_tests(
  wine_prefix_tests DISCOVERY_TIMEOUT ${RXFLASH_DISCOVERY_TIMEOUT} TEST_PREFIX "wine_prefix." NO_PRETTY_VALUES
  DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT ${RXFLASH_UNIT_TEST_TIMEOUT})

get_property(wine_builds GLOBAL PROPERTY RXFLASH_WINE_BUILDS)
foreach(build IN LISTS wine_builds)
  rxflash_wine_suite(${build})
endforeach()

# How every test is registered: one function for GoogleTest programs, one for Qt Test programs,
# and the environment every test of the windows runs in, written once.
include_guard(GLOBAL)
include(GoogleTest)

# Gives the test name a home and XDG folders of its own under the build folder, so that no test
# touches the real ones, no Oracle home or registry file of the machine's, no session bus of
# whoever runs it, and windows drawn offscreen. Extra NAME=VALUE pairs follow.
function(tavrel_test_environment name)
    set(home ${CMAKE_CURRENT_BINARY_DIR}/home/${name})
    file(MAKE_DIRECTORY ${home} ${home}/runtime)
    file(CHMOD ${home}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
        "QT_QPA_PLATFORM=offscreen;ORACLE_HOME=;HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_DATA_HOME=${home}/.local/share;XDG_CACHE_HOME=${home}/.cache;XDG_RUNTIME_DIR=${home}/runtime;XDG_CONFIG_DIRS=${home}/no-registry;DBUS_SESSION_BUS_ADDRESS=unix:path=${home}/no-bus;${ARGN}")
endfunction()

# Registers a GoogleTest program with CTest: each test on its own where the program runs here,
# the whole program once under the emulator (Wine) when cross-compiled, where listing the tests
# would start it once per test.
function(tavrel_add_gtest target)
    if(CMAKE_CROSSCOMPILING)
        add_test(NAME ${target} COMMAND ${target})
    else()
        gtest_discover_tests(${target} DISCOVERY_TIMEOUT 30)
    endif()
endfunction()

# Builds and registers a Qt Test program:
#   tavrel_add_qtest(<name> SOURCES <files> [LIBRARIES <targets>] [TIMEOUT <seconds>])
# It links Qt Test besides the libraries given, runs in the test environment above, and under
# Wine through tools/windows/run-qtest.sh, which gives it the offscreen platform and its log.
function(tavrel_add_qtest name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "SOURCES;LIBRARIES")
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 120)
    endif()
    add_executable(${name} ${arg_SOURCES})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} Qt6::Test)
    if(WIN32)
        # SQL*Plus runs on the console relay's console, which the program finds beside itself.
        if(TARGET tavrel-console-relay)
            add_custom_target(${name}_relay
                COMMAND ${CMAKE_COMMAND} -E copy_if_different
                        $<TARGET_FILE:tavrel-console-relay> $<TARGET_FILE_DIR:${name}>
                DEPENDS tavrel-console-relay VERBATIM)
            add_dependencies(${name} ${name}_relay)
        endif()
        add_test(NAME ${name}
                 COMMAND bash ${PROJECT_SOURCE_DIR}/tools/windows/run-qtest.sh $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    tavrel_test_environment(${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
endfunction()

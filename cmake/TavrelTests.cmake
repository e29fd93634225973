include(GoogleTest)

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

# Helpers shared by the folders: one call adds a test with the offscreen platform and the
# test-support library, another adds a benchmark binary.

# zn_add_test(tst_name SOURCES a.cpp ... LIBS lib ...)
function(zn_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ZnTestSupport Qt6::Test ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false"
        TIMEOUT 300)
endfunction()

# zn_add_bench(bench_name SOURCES a.cpp ... LIBS lib ...)
function(zn_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ZnBenchSupport ${ARG_LIBS})
endfunction()

# Read by ctest: lets QtWebEngine start in tests run as root (it refuses to with its sandbox).
execute_process(COMMAND id -u OUTPUT_VARIABLE zn_uid OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
if(zn_uid STREQUAL "0")
    set(ENV{QTWEBENGINE_DISABLE_SANDBOX} 1)
endif()

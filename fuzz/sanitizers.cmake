# Instruments everything built after it for the fuzz targets: coverage for libFuzzer, and the
# address and undefined-behaviour sanitizers, which stop at the first fault so that libFuzzer
# keeps the input that caused it. Qt and the system libraries stay uninstrumented.
set(ZN_SANITIZERS address,undefined)
add_compile_options(-fsanitize=fuzzer-no-link,${ZN_SANITIZERS} -fno-sanitize-recover=all
                    -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=${ZN_SANITIZERS})

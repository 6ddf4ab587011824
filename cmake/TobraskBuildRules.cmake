# One interface target carries the build rules every target of ours shares.
add_library(tobrask_build_rules INTERFACE)
target_compile_features(tobrask_build_rules INTERFACE cxx_std_20)
# Designated initializers that leave fields at their defaults are how options structs are meant to be
# used; g++ 12 flags each one under -Wmissing-field-initializers.
target_compile_options(tobrask_build_rules INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
target_compile_definitions(tobrask_build_rules INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_KEYWORDS)
if(TOBRASK_SANITIZE)
    # Every report stops the program, so a test run cannot pass over one.
    target_compile_options(tobrask_build_rules INTERFACE -fsanitize=${TOBRASK_SANITIZE} -fno-sanitize-recover=all
                           -fno-omit-frame-pointer)
    target_link_options(tobrask_build_rules INTERFACE -fsanitize=${TOBRASK_SANITIZE})
endif()

# Fuzzing builds: every library of ours carries the fuzzer's coverage; the targets link libFuzzer.
option(TOBRASK_FUZZ "Build the libFuzzer targets (clang)" OFF)
if(TOBRASK_FUZZ)
    target_compile_options(tobrask_build_rules INTERFACE -fsanitize=fuzzer-no-link)
endif()

# One interface target carries the build rules every target of ours shares.
add_library(tobrask_build_rules INTERFACE)
target_compile_features(tobrask_build_rules INTERFACE cxx_std_20)
# Designated initializers that leave fields at their defaults are how options structs are meant to be
# used; g++ 12 flags each one under -Wmissing-field-initializers.
target_compile_options(tobrask_build_rules INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
target_compile_definitions(tobrask_build_rules INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_KEYWORDS)
if(TOBRASK_SANITIZE)
    target_compile_options(tobrask_build_rules INTERFACE -fsanitize=${TOBRASK_SANITIZE} -fno-omit-frame-pointer)
    target_link_options(tobrask_build_rules INTERFACE -fsanitize=${TOBRASK_SANITIZE})
endif()

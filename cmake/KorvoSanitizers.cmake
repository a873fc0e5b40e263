# Sanitizers apply to everything in the build tree, JUCE's modules included, so that
# instrumented and uninstrumented code never mix inside one binary.
# With clang the AddressSanitizer build also carries the fuzzing coverage hooks, so the fuzz
# targets are built in the same tree as the unit tests instead of a tree of their own.
set(KORVO_BUILD_FUZZERS OFF)
if(KORVO_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    # Instrumented globals give a position-independent test program a quarter of its size in
    # relocations; fixed-address programs resolve them when linked.
    string(APPEND CMAKE_EXE_LINKER_FLAGS " -no-pie")
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # The framework formats a non-finite double through an int conversion; damaged-tree tests
        # hand it such values on purpose. GCC's undefined-behaviour set leaves this check out too.
        add_compile_options(-fsanitize=fuzzer-no-link -fno-sanitize=float-cast-overflow)
        set(KORVO_BUILD_FUZZERS ON)
    endif()
elseif(KORVO_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT KORVO_SANITIZER STREQUAL "")
    message(FATAL_ERROR "Unknown KORVO_SANITIZER '${KORVO_SANITIZER}'")
endif()

if(NOT KORVO_SANITIZER STREQUAL "")
    # -O1 keeps the reports' stacks whole and compiles in a fraction of the time.
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -DNDEBUG")
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -DNDEBUG")
    add_compile_definitions(KORVO_SANITIZED_BUILD=1)
    if(KORVO_SANITIZER STREQUAL "thread")
        add_compile_definitions(KORVO_THREAD_SANITIZER=1)
    endif()
endif()

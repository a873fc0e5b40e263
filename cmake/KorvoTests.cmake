find_package(GTest REQUIRED)
include(GoogleTest)

# korvo_add_test(<name> SOURCES <files...> [LABELS <labels...>] [GUI])
# Builds one GoogleTest executable against the shared plug-in code. Labels select the test
# in the sanitizer runs: "unit" runs under AddressSanitizer, "concurrency" under ThreadSanitizer.
# GUI tests run under Xvfb.
function(korvo_add_test name)
    cmake_parse_arguments(ARG "GUI" "" "SOURCES;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:korvo_test_support>)
    set_source_files_properties(${ARG_SOURCES} PROPERTIES COMPILE_OPTIONS "${KORVO_OWN_WARNINGS}")
    target_include_directories(${name} PRIVATE
        $<TARGET_PROPERTY:KorvoSampler,INCLUDE_DIRECTORIES>
        "${PROJECT_SOURCE_DIR}/tests")
    target_compile_definitions(${name} PRIVATE
        $<TARGET_PROPERTY:KorvoSampler,COMPILE_DEFINITIONS>)
    target_link_libraries(${name} PRIVATE KorvoSampler GTest::gtest ${CMAKE_DL_LIBS} pthread)
    korvo_reuse_precompiled_headers(${name} korvo_test_support)
    if(ARG_GUI)
        add_test(NAME ${name} COMMAND "${PROJECT_SOURCE_DIR}/scripts/with-xvfb" $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
        korvo_keep_off_displays(${name})
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 600)
    korvo_record_label_targets(${name} ${ARG_LABELS})
endfunction()

# Without DISPLAY the framework opens ":0", which is some GUI test's private server while the
# flows run side by side; that server ends with its own test and takes this test down with it.
# A display name no server has keeps a test without a display, as it would be on its own.
function(korvo_keep_off_displays)
    set_tests_properties(${ARGN} PROPERTIES ENVIRONMENT_MODIFICATION "DISPLAY=set::none")
endfunction()

# Each label has a build target of the executables its tests start (korvo_<label>_tests), so that
# a run of one label builds nothing else.
function(korvo_record_label_targets target)
    foreach(label ${ARGN})
        set_property(GLOBAL APPEND PROPERTY KORVO_LABEL_TARGETS_${label} ${target})
    endforeach()
endfunction()

# Called once every test is declared.
function(korvo_add_label_targets)
    foreach(label unit concurrency pulse host fuzz)
        get_property(targets GLOBAL PROPERTY KORVO_LABEL_TARGETS_${label})
        add_custom_target(korvo_${label}_tests)
        if(targets)
            add_dependencies(korvo_${label}_tests ${targets})
        endif()
    endforeach()
endfunction()

# korvo_add_fuzzer(<name> SOURCES <files...> [CORPUS <dir>] [SECONDS <n>])
# A libFuzzer target; built and run (for a bounded time, label "fuzz") only in the clang
# AddressSanitizer build.
function(korvo_add_fuzzer name)
    if(NOT KORVO_BUILD_FUZZERS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "CORPUS;SECONDS" "SOURCES" ${ARGN})
    if(NOT ARG_SECONDS)
        set(ARG_SECONDS 60)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE
        $<TARGET_PROPERTY:KorvoSampler,INCLUDE_DIRECTORIES>
        "${PROJECT_SOURCE_DIR}/tests")
    target_compile_definitions(${name} PRIVATE
        $<TARGET_PROPERTY:KorvoSampler,COMPILE_DEFINITIONS>)
    target_link_libraries(${name} PRIVATE KorvoSampler)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(work "${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus")
    file(MAKE_DIRECTORY "${work}")
    set(corpus_args "${work}")
    if(ARG_CORPUS)
        list(APPEND corpus_args "${ARG_CORPUS}")
    endif()
    add_test(NAME ${name}
        COMMAND $<TARGET_FILE:${name}> -max_total_time=${ARG_SECONDS} -rss_limit_mb=2048 ${corpus_args})
    # COST starts the long fuzz runs first when they share a test run with shorter tests.
    set_tests_properties(${name} PROPERTIES LABELS "fuzz" TIMEOUT 900 COST ${ARG_SECONDS})
    korvo_keep_off_displays(${name})
    korvo_record_label_targets(${name} fuzz)
endfunction()

find_package(benchmark REQUIRED)

# korvo_add_benchmark(<name> SOURCES <files...> [LIBRARIES <libs...>] [FRAMEWORK_MAIN])
# A Google Benchmark executable against the shared plug-in code. Benchmarks are built with the
# rest but never run by the test command; bench/README.md records their figures. FRAMEWORK_MAIN
# gives it a main that starts the framework's message manager first.
function(korvo_add_benchmark name)
    cmake_parse_arguments(ARG "FRAMEWORK_MAIN" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_FRAMEWORK_MAIN)
        target_sources(${name} PRIVATE "${PROJECT_SOURCE_DIR}/bench/support/FrameworkBenchMain.cpp")
    endif()
    set_source_files_properties(${ARG_SOURCES} PROPERTIES COMPILE_OPTIONS "${KORVO_OWN_WARNINGS}")
    target_include_directories(${name} PRIVATE
        $<TARGET_PROPERTY:KorvoSampler,INCLUDE_DIRECTORIES>
        "${PROJECT_SOURCE_DIR}/bench")
    target_compile_definitions(${name} PRIVATE
        $<TARGET_PROPERTY:KorvoSampler,COMPILE_DEFINITIONS>)
    target_link_libraries(${name} PRIVATE KorvoSampler benchmark::benchmark ${ARG_LIBRARIES})
endfunction()

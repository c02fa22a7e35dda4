# kavro_module(NAME SOURCES ... DEPS ...): one static library per module folder.
function(kavro_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    kavro_warnings(${name})
endfunction()

function(kavro_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    if(KAVRO_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# kavro_test(NAME SOURCES ... DEPS ... [TIMEOUT s] [LABELS ...]): one Qt Test executable run by CTest.
function(kavro_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_DEPS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    kavro_warnings(${name})
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KAVRO_BIN_DIR=${CMAKE_BINARY_DIR}/bin;KAVRO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
        TIMEOUT ${ARG_TIMEOUT})
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()

# kavro_fuzzer(NAME SOURCES ... DEPS ...): a libFuzzer target, only in a clang build with
# KAVRO_FUZZ on. CTest runs it briefly over its seed corpus; longer runs are made by hand.
function(kavro_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    if(NOT KAVRO_FUZZ)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    if(NOT TARGET fuzzers)
        add_custom_target(fuzzers)
    endif()
    add_dependencies(fuzzers ${name})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
    file(MAKE_DIRECTORY ${corpus})
    add_test(NAME ${name}
        COMMAND ${name} -max_total_time=${KAVRO_FUZZ_SECONDS} -rss_limit_mb=2048
                ${corpus} ${CMAKE_CURRENT_SOURCE_DIR}/seeds/${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS fuzz)
endfunction()

# kavro_glob_module(NAME DEPS ...): a module library from every .cpp in its folder (not in
# subfolders), so that parallel work on one module adds files without touching this list.
function(kavro_glob_module name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    kavro_module(${name} SOURCES ${sources} DEPS ${ARG_DEPS})
endfunction()

# kavro_glob_tests(DEPS ...): every test_*.cpp in the folder becomes one test program, except
# those the folder lists in SKIP because it declares them itself.
function(kavro_glob_tests)
    cmake_parse_arguments(ARG "" "" "DEPS;SKIP" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
    foreach(src ${tests})
        get_filename_component(name ${src} NAME_WE)
        if(NOT name IN_LIST ARG_SKIP)
            kavro_test(${name} SOURCES ${src} DEPS ${ARG_DEPS})
        endif()
    endforeach()
endfunction()
